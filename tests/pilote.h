// Runs the built program as a user would: in a temporary folder, its answers
// written all at once into a pipe, returning its output, its files and status.
#pragma once

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace essai {

// The checked build: the program and the tests under the address and
// undefined-behaviour sanitizers.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAssaini = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAssaini = true;
#else
inline constexpr bool kAssaini = false;
#endif
#else
inline constexpr bool kAssaini = false;
#endif

// The thread-checked build: the program and the tests under ThreadSanitizer,
// whose shadow of the whole address space no limit on it leaves room for.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kFilsVerifies = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kFilsVerifies = true;
#else
inline constexpr bool kFilsVerifies = false;
#endif
#else
inline constexpr bool kFilsVerifies = false;
#endif

struct Options {
    std::optional<std::string> liste;   // ./liste2.txt before the run (none: absent)
    std::optional<std::string> compte;  // ./NN2.txt before the run
    std::string dossier;                // run in this folder, files as they are (empty: a fresh one)
    long limite_fichier = -1;           // RLIMIT_FSIZE in bytes, -1 none
    long limite_memoire = -1;           // RLIMIT_AS in bytes, -1 none
    long limite_pile = -1;              // RLIMIT_STACK in bytes, -1 as it is
    int signal = 0;                     // sent once quand() says so
    std::function<bool(const std::string& dossier, const std::string& sortie)> quand;
    double delai_max = 120;             // seconds before the run is killed
    bool garder_entree = false;         // keep standard input open until the signal is sent
    // Done once, when quand() first says so (before the signal, if any).
    std::function<void(const std::string& dossier)> agir;
    bool geler_pendant_agir = false;    // the program stopped (SIGSTOP) while agir runs
    bool bloquer_sortie = false;        // standard output not read until the signal is sent
    bool sans_sortie = false;           // started with standard output closed
    bool sans_erreur = false;           // started with standard error closed
    bool sans_entree = false;           // started with standard input closed
    long cgroupe_memoire = -1;          // run in a memory control group of this limit, -1 none
    std::string programme;              // the executable to run (empty: the program)
    // Answers written once agir has run, behind those of the first part: the
    // program waits at its question meanwhile (input kept open until then).
    std::string suite;
    bool entree_fichier = false;        // standard input a regular file holding the answers, not a pipe
    std::vector<std::string> arguments; // given to the program after its name
    std::vector<std::string> environnement;  // "NOM=valeur" added to the program's environment
    long limite_descripteurs = -1;      // RLIMIT_NOFILE, -1 none (the test's other descriptors closed)
    long cgroupe_processus = -1;        // run in a pids control group of this many tasks, -1 none
    // The program run in slices of about a millisecond, held still (SIGSTOP)
    // between them while quand is asked, agir done and the signal sent: a
    // state that lasts a few milliseconds of the program's work is seen on
    // a machine however fast, and the program is where quand saw it.
    bool pas_a_pas = false;
};

// While quand is asked: the processor time the program has used so far, in
// seconds (all its threads), 0 when it cannot be read.
double temps_processeur();
// The same for any process of the tests'.
double temps_processeur(int pid);
// Stops a process (SIGSTOP) and waits until every thread of it is stopped.
void arreter(int pid);
// While quand is asked: whether the program has a child process (a search
// left to a child of its own).
bool a_un_enfant();
// While quand is asked: the program's own children.
std::vector<int> enfants_du_programme();
// The children of a process, from the children files of its threads.
std::vector<int> enfants(int pid);
// The fields of a stat file of /proc (a process's or a thread's) after the
// name: [0] is the state (field 3), [k] field k + 3; empty when it cannot
// be read.
std::vector<std::string> champs_stat(const std::string& chemin);

// A pids control group (version 1) allowing this many tasks (threads count),
// for one run; empty when this machine cannot make one.
std::string cgroupe_processus(long limite);

// A memory control group (version 1) of the given limit, for one run; empty
// when this machine cannot make one.
std::string cgroupe_memoire(long limite);

// A tmpfs of the given size mounted on a fresh folder for as long as it
// lives; dossier is empty when no file system can be mounted here.
struct Tmpfs {
    explicit Tmpfs(long octets);
    ~Tmpfs();
    // Mounted again read-only, its files kept; false where it cannot be.
    bool lecture_seule();
    std::string dossier;
};
// Fills the file system of dossier until a write fails.
void remplir_disque(const std::string& dossier);

struct Resultat {
    std::string sortie, erreur;
    std::optional<std::string> liste, compte;
    int statut = -1;     // exit status, or 128 + signal when killed by one
    std::string dossier; // where it ran (kept while the Resultat lives)
};

Resultat lancer(const std::string& entree, const Options& o = {});

// Contents of a file, or nothing when it does not exist.
std::optional<std::string> lire(const std::string& chemin);
void ecrire(const std::string& chemin, const std::string& contenu);
std::string dossier_temporaire();

// The list file as the program writes it for the first n primes, and the
// first n primes themselves, from a sieve of the tests' own.
std::string liste_de(long n);
const std::vector<long>& premiers_jusqua(long borne);

}  // namespace essai
