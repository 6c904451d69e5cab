// Signal handling and the program's one way out: the handlers only note the
// signal; the engine and the reader act on it where the files are consistent.
#include "signaux.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "sortie.h"

namespace premiers {

std::atomic<int> signal_recu{0};

namespace {

// Given by the program at its start, before any handler runs.
Relais relais;

// The process and thread the program runs on; the workers of a parallel step
// and the children of a count run beside them.
pid_t processus = 0;
pid_t fil_principal = 0;
bool executer_en_cours = false;  // under executer: terminer unwinds to it
bool en_fin = false;             // the way out has begun

// After SIGTERM or SIGHUP, a timer keeps interrupting the main thread until
// the way out begins: the signal itself may have been taken by a worker
// thread, or have come just before a write began to wait on a reader that
// takes nothing (a paused terminal), and that wait must not last.
timer_t minuteur;
bool minuteur_pret = false;

void noter(int s) {
    signal_recu = s;
    if (relais.reveiller_attente) relais.reveiller_attente();
    if ((s == SIGTERM || s == SIGHUP) && minuteur_pret) {
        itimerspec t{};
        t.it_value.tv_nsec = 1000000;
        t.it_interval.tv_nsec = 20000000;
        timer_settime(minuteur, 0, &t, nullptr);
    }
}

void reveiller(int) {}

void arreter_minuteur() {
    if (!minuteur_pret) return;
    itimerspec t{};
    timer_settime(minuteur, 0, &t, nullptr);
}

// Thrown by terminer out of whatever is under way, up to executer: the
// parallel steps join their workers on the way, so that none of them still
// reads the table when the program ends.
struct Fin {
    int statut;
    bool cloture;  // the open run closed out (terminer), or left as it is (quitter)
};

// Whether a way out may unwind to executer from here.
bool peut_remonter() {
    return !en_fin && executer_en_cours && static_cast<pid_t>(::syscall(SYS_gettid)) == fil_principal &&
           (processus == 0 || ::getpid() == processus);
}

}  // namespace

void installer_signaux() {
    processus = ::getpid();
    fil_principal = static_cast<pid_t>(::syscall(SYS_gettid));
    struct sigaction sa {};
    sa.sa_handler = reveiller;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked write returns
    sigaction(SIGALRM, &sa, nullptr);
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGALRM;
#ifdef sigev_notify_thread_id
    ev.sigev_notify_thread_id = fil_principal;
#else
    ev._sigev_un._tid = fil_principal;
#endif
    minuteur_pret = timer_create(CLOCK_MONOTONIC, &ev, &minuteur) == 0;
    sa.sa_handler = noter;
    sa.sa_flags = 0;  // no restart: a blocked read returns so the signal is seen
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A write past the file size limit must fail, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

void relayer_signaux(const Relais& r) { relais = r; }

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
    // A child process that shares the program's state never closes out the
    // program's run: that is the parent's.
    if (processus != 0 && ::getpid() != processus) ::_exit(statut);
    if (peut_remonter()) throw Fin{statut, true};
    en_fin = true;
    arreter_minuteur();
    // On a signal, neither the screen's text nor a notice may keep the
    // program from ending: a reader that takes nothing loses them.
    fin_sur_signal = statut > 128;
    if (relais.terminer_run) relais.terminer_run();
    if (fin_sur_signal) sortie.finir();
    else sortie.vider();
    if (relais.fin_au_terminal) relais.fin_au_terminal();
    std::exit(statut);
}

void quitter(int statut) {
    if (peut_remonter()) throw Fin{statut, false};
    sortie.vider();
    std::exit(statut);
}

void executer(void (*corps)()) {
    executer_en_cours = true;
    try {
        corps();
    } catch (const Fin& f) {
        executer_en_cours = false;
        if (!f.cloture) quitter(f.statut);
        terminer(f.statut);
    }
    executer_en_cours = false;
    terminer(1);
}

}  // namespace premiers
