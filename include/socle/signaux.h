// Signals: Ctrl-C abandons the request under way at its next prime; SIGTERM and
// SIGHUP end the program once the open engine run is closed out.
#pragma once

#include <atomic>
#include <csignal>

namespace premiers {

// Thrown out of a request that cannot go on (memory, Ctrl-C); the main loop
// closes out the open run and shows the menu again.
struct Abandon {
    bool interruption;  // true for Ctrl-C: a line end is written
};

// Set by the handler on the main thread, read by every worker at its next
// step: an atomic, so the workers see it without a data race; lock-free, so
// the handler may set it.
extern std::atomic<int> signal_recu;
static_assert(std::atomic<int>::is_always_lock_free);

// What the rooms above do when a signal is noted and at the way out: the
// reader's wait for a key woken (async-signal-safe), the open engine run
// closed out, the terminal given back. Given once by the program's start,
// before installer_signaux; each may be null, and then nothing is done.
struct Relais {
    void (*reveiller_attente)() = nullptr;
    void (*terminer_run)() = nullptr;
    void (*fin_au_terminal)() = nullptr;
};
void relayer_signaux(const Relais& r);

void installer_signaux();
// Acts on a signal received since the last check: throws Abandon for Ctrl-C,
// ends the program for the others.
void traiter_signal();
inline void verifier_signal() {
    if (signal_recu) traiter_signal();
}
// Ends the program with this status: the open engine run is closed out and
// the output written first.
[[noreturn]] void terminer(int statut);
// Ends the program with this status, the open engine run left as it is (a
// file the program must not touch): the output written first. Unwinds to
// executer as terminer does, on the main thread.
[[noreturn]] void quitter(int statut);
// Runs corps, the whole program, and ends it with status 1 when corps returns.
// terminer called under it, on the main thread, first unwinds what is under
// way up to here (the workers of a parallel step are joined on the way).
[[noreturn]] void executer(void (*corps)());
// True once the program is ending on a signal.
extern bool fin_sur_signal;

}  // namespace premiers
