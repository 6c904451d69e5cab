// Entry point: the whole program is the main loop; it ends only through
// choice 0, the end of the input or a signal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "etat.h"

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
    premiers::boucle();
    return 1;
}
