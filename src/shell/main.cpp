// Entry point: the whole program is the main loop; it ends only through
// choice 0, the end of the input or a signal.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "etat.h"
#include "signaux.h"

int main() {
    // Descriptors 0 to 2 closed at start would be taken by the first files
    // opened, and the screen's text written into the list: each is opened on
    // /dev/null first.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int n = ::open("/dev/null", O_RDWR);
            if (n >= 0 && n != fd) {
                ::dup2(n, fd);
                ::close(n);
            }
        }
    }
    // Under an address-space limit (ulimit -v), each thread's own malloc
    // arena would reserve 64 MiB of it at once, whenever the thread first
    // allocates: room the prime table needs, taken at moments that vary from
    // run to run. The threads then share the one arena.
    struct rlimit rl;
    if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
    premiers::executer(premiers::boucle);
}
