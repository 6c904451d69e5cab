// Signal handling and the program's one way out: the handlers only note the
// signal; the engine and the reader act on it where the files are consistent.
#include "signaux.h"

#include <cstdlib>

#include "moteur.h"
#include "sortie.h"

namespace premiers {

volatile std::sig_atomic_t signal_recu = 0;

namespace {
void noter(int s) { signal_recu = s; }
}  // namespace

void installer_signaux() {
    struct sigaction sa {};
    sa.sa_handler = noter;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns so the signal is seen
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A write past the file size limit must fail, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

void traiter_signal() {
    int s = signal_recu;
    if (s == SIGINT) {
        signal_recu = 0;
        throw Abandon{true};
    }
    terminer(128 + s);
}

void terminer(int statut) {
    terminer_run();
    sortie.vider();
    std::exit(statut);
}

}  // namespace premiers
