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

bool fin_sur_signal = false;

void terminer(int statut) {
    // On a signal, neither the screen's text nor a notice may keep the
    // program from ending: a reader that takes nothing loses them.
    fin_sur_signal = statut > 128;
    terminer_run();
    if (fin_sur_signal) sortie.finir();
    else sortie.vider();
    std::exit(statut);
}

}  // namespace premiers
