// The one place that starts threads and child processes: each start may be
// refused by the system, and every caller then does with what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/types.h>

namespace premiers {

// The cores the process may run on (its affinity), at least 1: the one place
// the machine's size is read.
unsigned coeurs();

// The threads worth starting for work that would take voulus, each needing
// octets_par_fil of memory of its own (stack, buffers): at most the cores,
// at most what the memory the process may still take holds, at least 1 (the
// calling thread alone).
unsigned fils_ideaux(unsigned voulus, std::uint64_t octets_par_fil);

// The threads the libraries may start for the computation that begins now in
// those of them named (a union of the flags below): set by every caller of a
// library before the call, so that no count is left over from another
// computation. 1 in the program's own process wherever the library's threads
// would be OpenMP's, whose refusal by the system ends the program; more only
// where fils_ideaux gave them, or in a child that a refusal may end. Only the
// libraries named: another may be at work on another thread.
enum : unsigned {
    kPrimesieve = 1,
    kPrimecount = 2,
    kFlint = 4,
    kPari = 8,
};
void fils_des_bibliotheques(unsigned quelles, unsigned fils);

// The stack of the program's own loops, which hold their data on the heap:
// under an address-space limit, a dozen threads of the default 8 MiB each
// would take room the prime table needs.
constexpr std::size_t kPileCourte = 1 << 20;

// Threads started for one piece of work, joined when it ends. Each runs with
// the program's signals blocked: they reach the main thread, which stops the
// workers before acting on them.
class Fils {
public:
    // pile: the stack of each thread in bytes, 0 for the system's default.
    explicit Fils(std::size_t pile = 0) : pile_(pile) {}
    ~Fils() { joindre(); }
    Fils(const Fils&) = delete;
    Fils& operator=(const Fils&) = delete;

    // Starts a thread running f; false when the system refused it (threads,
    // memory): no exception, the caller goes on with the threads it has.
    bool lancer(std::function<void()> f);
    // Up to n threads running f; how many started.
    std::size_t lancer(std::size_t n, const std::function<void()>& f);
    std::size_t nombre() const { return fils_.size(); }
    void joindre();

private:
    std::size_t pile_;
    std::vector<pthread_t> fils_;
};

// Starts a thread that is never joined (it lives as long as the program);
// false when the system refused it.
bool lancer_detache(std::function<void()> f);

// A child process that does one piece of work and publishes its result. The
// parent watches for signals while it waits: on one, the child is killed,
// its folder removed, and only then the signal acted on (Ctrl-C abandons the
// request, SIGTERM ends the program). The child shares the parent's memory as
// it was at the start and dies with it. No descriptor is needed: the result
// comes back through memory shared with the child.
class Enfant {
public:
    Enfant() = default;
    ~Enfant() { arreter(); }
    Enfant(const Enfant&) = delete;
    Enfant& operator=(const Enfant&) = delete;

    // Starts travail in a child; false when no child could be had (memory,
    // processes), the caller then taking another way. With dossier, the child
    // works in a folder of its own under the temporary folder (FLINT's sieve
    // writes its relations to the current directory), removed at its end;
    // where none can be made, the child runs without one (dans_dossier()
    // false in it). With muet, the child's standard error goes nowhere: the
    // libraries' complaints there are not the program's. With groupe, the
    // child leads a process group of its own, and every process started
    // under it (a program it runs, that program's own children) is killed
    // with it.
    bool lancer(std::function<void()> travail, bool dossier = false, bool muet = false, bool groupe = false);
    bool actif() const { return pid_ > 0; }

    // Waits for the child's end; its published text in resultat. False when
    // the child ended without publishing (its memory, a library's failure)
    // or when delai seconds (0: no limit) passed first, the child then
    // killed. quoi names the wait on the progress line.
    bool attendre(std::string& resultat, const char* quoi, double delai = 0);

    // Kills the child, if any, and removes its folder.
    void arreter();

private:
    void liberer();
    void tuer_groupe();
    pid_t pid_ = -1;
    bool groupe_ = false;
    void* partage_ = nullptr;
    std::string dossier_;
    int verrou_ = -1;
};

// The signal that ended the last child waited for to its end (a library's
// fault, a limit, a kill from outside), 0 when it exited or none was.
int signal_du_dernier_enfant();

// In a child only: publishes t as its result and ends the child; the first
// call of any of its threads is the one kept.
[[noreturn]] void publier(const std::string& t);
// In a child: whether it works in a folder of its own.
bool dans_dossier();

// In a child started with groupe: runs the program argv[0] (a path) with its
// arguments in a process of the child's group, standard input from
// /dev/null, standard output and error into the files sortie and erreurs
// (created or emptied), and waits for its end, calling surveiller about
// every tenth of a second meanwhile. Its exit status; -1 when it could not
// be started or did not exit of itself.
int executer(const std::vector<std::string>& argv, const std::string& sortie, const std::string& erreurs,
             const std::function<void()>& surveiller);

// A folder of the program's own under the temporary folder, made as a
// child's is but kept across children (work a later request takes up
// again): its path, empty when none could be made. Removed by
// retirer_dossier_garde, and at the program's end, a signal's included;
// one left by a killed run is removed by the next child's start.
std::string dossier_garde();
void retirer_dossier_garde(const std::string& chemin);
// Removes the folder at chemin with what it holds, never through a link nor
// onto another mount.
void retirer_dossier(const std::string& chemin);

// Runs travail in a child and waits for it, as Enfant does; false when no
// child could be started (lance then false) or it gave no result.
bool en_enfant(const std::function<void()>& travail, std::string& resultat, const char* quoi,
               bool dossier = false, bool* lance = nullptr, double delai = 0, bool groupe = false);

}  // namespace premiers
