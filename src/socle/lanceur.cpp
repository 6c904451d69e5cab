// Threads and child processes, all started here: a start the system refuses
// leaves the caller with fewer threads, or without its child, never an abort.
#include "lanceur.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <flint/flint.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "chiffres.h"
#include "progres.h"
#include "signaux.h"
#include "systeme.h"
#include "tableau.h"

namespace premiers {

unsigned coeurs() {
    static const unsigned n = [] {
        cpu_set_t e;
        if (::sched_getaffinity(0, sizeof e, &e) == 0) {
            int c = CPU_COUNT(&e);
            if (c > 0) return static_cast<unsigned>(c);
        }
        unsigned h = std::thread::hardware_concurrency();
        return h == 0 ? 1u : h;
    }();
    return n;
}

unsigned fils_ideaux(unsigned voulus, std::uint64_t octets_par_fil) {
    std::uint64_t n = std::min<std::uint64_t>(voulus, coeurs());
    if (octets_par_fil > 0) n = std::min<std::uint64_t>(n, memoire_libre() / octets_par_fil);
    return static_cast<unsigned>(std::max<std::uint64_t>(n, 1));
}

// ---------------------------------------------------------------------------
// Threads.

namespace {

void* executer_fil(void* p) {
    std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
    (*f)();
    // FLINT keeps caches per thread (its pool of big integers, its tables of
    // small primes) that only the thread itself can free: without this, each
    // request's threads would leave theirs behind for the rest of the run.
    flint_cleanup();
    return nullptr;
}

// Starts f on a new thread with every signal blocked but those a fault
// raises; the caller's mask is left as it was.
bool demarrer_fil(std::function<void()> f, std::size_t pile, pthread_t& th) {
    std::function<void()>* p = nullptr;
    try {
        p = new std::function<void()>(std::move(f));
    } catch (...) {
        return false;
    }
    sigset_t tous, avant;
    sigfillset(&tous);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&tous, s);
    pthread_sigmask(SIG_BLOCK, &tous, &avant);
    pthread_attr_t attr;
    bool ok = pthread_attr_init(&attr) == 0;
    if (ok && pile > 0) pthread_attr_setstacksize(&attr, pile);
    ok = ok && pthread_create(&th, &attr, executer_fil, p) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    if (!ok) delete p;
    return ok;
}

}  // namespace

bool Fils::lancer(std::function<void()> f) {
    try {
        fils_.reserve(fils_.size() + 1);
    } catch (...) {
        return false;
    }
    pthread_t th;
    if (!demarrer_fil(std::move(f), pile_, th)) return false;
    fils_.push_back(th);
    return true;
}

std::size_t Fils::lancer(std::size_t n, const std::function<void()>& f) {
    std::size_t k = 0;
    while (k < n && lancer(f)) ++k;
    return k;
}

void Fils::joindre() {
    for (pthread_t th : fils_) pthread_join(th, nullptr);
    fils_.clear();
}

bool lancer_detache(std::function<void()> f) {
    pthread_t th;
    if (!demarrer_fil(std::move(f), 0, th)) return false;
    pthread_detach(th);
    return true;
}

// ---------------------------------------------------------------------------
// Child processes.

namespace {

// The memory shared with a child: its result, written once.
struct Partage {
    std::atomic<int> pris;
    std::atomic<std::uint64_t> longueur;  // set last: the text is whole
    char texte[1];
};
constexpr std::size_t kPartage = 1 << 20;
constexpr std::size_t kTexteMax = kPartage - offsetof(Partage, texte);

Partage* partage_enfant = nullptr;  // in a child: where it publishes
bool dossier_enfant = false;

constexpr const char* kPrefixe = "premiers-";

// The folders under which a child's folder may be made: the user's temporary
// folder, then the system's.
std::vector<std::string> bases() {
    std::vector<std::string> b;
    const char* t = std::getenv("TMPDIR");
    if (t && *t == '/') b.emplace_back(t);
    for (const char* s : {"/tmp", "/var/tmp"})
        if (std::find(b.begin(), b.end(), s) == b.end()) b.emplace_back(s);
    return b;
}

// The pid in a child folder's name "premiers-<pid>-XXXXXX", or 0 for a name
// of another form (another program's, or a test's).
pid_t proprietaire(const char* nom) {
    if (std::strncmp(nom, kPrefixe, std::strlen(kPrefixe)) != 0) return 0;
    const char* c = nom + std::strlen(kPrefixe);
    u64 pid = 0;
    const char* d = c + octets::lire_decimal(c, std::strlen(c), pid, 10);
    if (d == c || *d != '-' || std::strlen(d + 1) != 6) return 0;
    return static_cast<pid_t>(pid);
}

// The folder nom inside the folder open at fd, opened on the same mount and
// never through a link: -1 for a link, a mount point (a bind mount of a
// folder of the same file system included) or anything but a folder.
int ouvrir_dessous(int fd, const char* nom) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long r = ::syscall(SYS_openat2, fd, nom, &how, sizeof how);
    if (r >= 0 || errno != ENOSYS) return static_cast<int>(r);
    // A kernel without openat2: the mount told by its id.
    int f = ::openat(fd, nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) return -1;
    struct statx a, b;
    bool meme = ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &a) == 0 &&
                ::statx(f, "", AT_EMPTY_PATH, STATX_MNT_ID, &b) == 0 && (a.stx_mask & b.stx_mask & STATX_MNT_ID) &&
                a.stx_mnt_id == b.stx_mnt_id && a.stx_dev_major == b.stx_dev_major &&
                a.stx_dev_minor == b.stx_dev_minor;
    if (meme) return f;
    ::close(f);
    return -1;
}

// Removes what the folder open at fd holds, on its own mount only: a link
// is removed, not followed; a mount point and what is under it are left.
// Takes fd. Each level holds one descriptor: where none is left, or past a
// depth no folder of the program reaches, what is below stays.
void vider(int fd, int profondeur) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    std::vector<std::string> noms;
    try {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) noms.emplace_back(e->d_name);
    } catch (...) {
    }
    const int ici = ::dirfd(d);
    for (const auto& nom : noms) {
        if (::unlinkat(ici, nom.c_str(), 0) == 0 || errno != EISDIR || profondeur >= 64) continue;
        int sous = ouvrir_dessous(ici, nom.c_str());
        if (sous < 0) continue;
        vider(sous, profondeur + 1);
        ::unlinkat(ici, nom.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

// Removes the folder at chemin with what it holds, as vider does.
void supprimer_dossier(const std::string& chemin) {
    std::size_t q = chemin.rfind('/');
    if (q == std::string::npos || q + 1 == chemin.size()) return;
    std::string haut = q == 0 ? "/" : chemin.substr(0, q), nom = chemin.substr(q + 1);
    int h = ::open(haut.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h < 0) return;
    int fd = ouvrir_dessous(h, nom.c_str());
    if (fd >= 0) {
        vider(fd, 0);
        ::unlinkat(h, nom.c_str(), AT_REMOVEDIR);
    }
    ::close(h);
}

// Removes the child folders under base that no running instance owns. The
// owner's child holds the lock of its folder's file "verrou" from before its
// start to the folder's removal, and dies with the owner: a folder whose lock
// can be taken is left from a killed instance, unless it is being made right
// now (its owner alive and the folder a minute old at most).
void nettoyer_restes(const std::string& base) {
    DIR* d = ::opendir(base.c_str());
    if (!d) return;
    std::vector<std::string> restes;
    while (dirent* e = ::readdir(d)) {
        pid_t pid = proprietaire(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        std::string chemin = base + "/" + e->d_name;
        struct stat st;
        if (::lstat(chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        int fd = ::open((chemin + "/verrou").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno != ENOENT) continue;
        bool libre = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        bool vivant = ::kill(pid, 0) == 0 || errno == EPERM;
        bool recent = ::time(nullptr) - st.st_mtime < 60;
        if (libre && (!vivant || !recent)) restes.push_back(chemin);
        systeme::fermer(fd);
    }
    ::closedir(d);
    for (const auto& r : restes) supprimer_dossier(r);
}

}  // namespace

namespace {

// The kept folders with the descriptors of their locks, held by this
// process: another instance's clean-up leaves them be.
std::vector<std::pair<std::string, int>>& gardes() {
    static std::vector<std::pair<std::string, int>> g;
    return g;
}
pid_t proprietaire_gardes = 0;

void retirer_gardes() {
    if (::getpid() != proprietaire_gardes) return;  // a child's exit is not the program's end
    for (auto& [chemin, fd] : gardes()) {
        supprimer_dossier(chemin);
        systeme::fermer(fd);
    }
    gardes().clear();
}

// A folder of this process's own under the base, the leftovers of ended
// runs cleared first; empty when it cannot be made.
std::string nouveau_dossier(const std::string& b) {
    nettoyer_restes(b);
    std::string modele = b + "/" + kPrefixe + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> nom(modele.begin(), modele.end());
    nom.push_back(0);
    return ::mkdtemp(nom.data()) ? std::string(nom.data()) : std::string();
}

// The folder's lock file, opened (not yet taken): -1 when it cannot be.
int ouvrir_verrou(const std::string& d) {
    return ::open((d + "/verrou").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string dossier_garde() {
    for (const auto& b : bases()) {
        std::string d = nouveau_dossier(b);
        if (d.empty()) continue;
        int fd = ouvrir_verrou(d);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            systeme::fermer(fd);
            supprimer_dossier(d);
            continue;
        }
        try {
            gardes().emplace_back(d, fd);
        } catch (...) {
            systeme::fermer(fd);
            supprimer_dossier(d);
            return "";
        }
        if (proprietaire_gardes == 0) {
            proprietaire_gardes = ::getpid();
            std::atexit(retirer_gardes);
        }
        return d;
    }
    return "";
}

void retirer_dossier(const std::string& chemin) { supprimer_dossier(chemin); }

void retirer_dossier_garde(const std::string& chemin) {
    auto& g = gardes();
    for (auto it = g.begin(); it != g.end(); ++it)
        if (it->first == chemin) {
            supprimer_dossier(it->first);
            systeme::fermer(it->second);
            g.erase(it);
            return;
        }
}

[[noreturn]] void publier(const std::string& t) {
    Partage* p = partage_enfant;
    if (!p) ::abort();  // only a child publishes
    if (p->pris.exchange(1) != 0) {
        // Another thread publishes: this one waits for the end it brings.
        for (;;) ::pause();
    }
    if (t.size() > kTexteMax) ::_exit(1);
    std::memcpy(p->texte, t.data(), t.size());
    p->longueur.store(t.size(), std::memory_order_release);
    ::_exit(0);
}

bool dans_dossier() { return dossier_enfant; }

namespace {
int signal_de_fin = 0;  // of the last child waited for to its end
}  // namespace

int signal_du_dernier_enfant() { return signal_de_fin; }

bool Enfant::lancer(std::function<void()> travail, bool dossier, bool muet, bool groupe) {
    arreter();
    signal_de_fin = 0;
    groupe_ = groupe;
    // The processes of the child's group whose parent dies before them come
    // to this process (instead of the system's first one, which may leave
    // them as zombies): tuer_groupe reaps them.
    if (groupe) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    void* m = ::mmap(nullptr, kPartage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    partage_ = m;
    Partage* p = static_cast<Partage*>(m);
    p->pris.store(0);
    p->longueur.store(~std::uint64_t{0});
    if (dossier) {
        for (const auto& b : bases()) {
            dossier_ = nouveau_dossier(b);
            if (dossier_.empty()) continue;
            verrou_ = ouvrir_verrou(dossier_);
            if (verrou_ >= 0) ::flock(verrou_, LOCK_EX);
            break;
        }
    }
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (groupe) ::setpgid(0, 0);
        // A file grown past the file-size limit ends the child: the
        // libraries do not check their writes (FLINT's relations), and a
        // write refused would leave them working on what they never wrote.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);
        sigset_t tous;
        sigfillset(&tous);
        pthread_sigmask(SIG_UNBLOCK, &tous, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // The parent's files (the list, its lock, the limits kept open) are
        // not the child's: under a low descriptor limit the libraries need
        // those descriptors (FLINT's sieve for its relations).
        ::close_range(3, ~0u, 0);
        if (muet) {
            int nul = ::open("/dev/null", O_WRONLY);
            if (nul >= 0) ::dup2(nul, 2);
            else ::close(2);
        }
        partage_enfant = p;
        dossier_enfant = !dossier_.empty() && ::chdir(dossier_.c_str()) == 0;
        try {
            travail();
        } catch (...) {
        }
        ::_exit(1);
    }
    if (pid < 0) {
        liberer();
        return false;
    }
    // Here too, so that the group exists before any kill of it.
    if (groupe) ::setpgid(pid, pid);
    pid_ = pid;
    return true;
}

namespace {

// Whether the child pid has ended, left unreaped: its pid, and so its
// group's number, are not given to another process meanwhile.
bool sorti(pid_t pid) {
    siginfo_t si{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid;
}

// Reaps the processes of the group g that came to this process, until the
// group has no member left or half a second has passed.
void recolter_groupe(pid_t g) {
    for (int q = 0; q < 500; ++q) {
        int st = 0;
        while (::waitpid(-g, &st, WNOHANG) > 0) {
        }
        if (::kill(-g, 0) != 0) return;
        timespec t{0, 1000000};
        ::nanosleep(&t, nullptr);
    }
}

// The processes that came to this process (their subreaper) and lead a
// session of their own: daemons that a child's program started (CADO-NFS
// starts its clients so), orphaned at once by their design.
std::vector<pid_t> demons() {
    std::vector<pid_t> d;
    // No child at all, alive or unreaped: none came, and the look through
    // every process of the system (some milliseconds) is not needed.
    siginfo_t si{};
    if (::waitid(P_ALL, 0, &si, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) return d;
    const pid_t moi = ::getpid(), session = ::getsid(0);
    DIR* rep = ::opendir("/proc");
    if (!rep) return d;
    while (dirent* e = ::readdir(rep)) {
        char* fin = nullptr;
        long pid = std::strtol(e->d_name, &fin, 10);
        if (pid <= 0 || *fin != '\0') continue;
        char chemin[64], b[512];
        std::snprintf(chemin, sizeof chemin, "/proc/%ld/stat", pid);
        int fd = ::open(chemin, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = ::read(fd, b, sizeof b - 1);
        systeme::fermer(fd);
        if (n <= 0) continue;
        b[n] = 0;
        // "pid (name) state ppid pgrp session ...", the name any text.
        const char* p = std::strrchr(b, ')');
        char etat;
        long pere, groupe, sid;
        if (!p || std::sscanf(p + 1, " %c %ld %ld %ld", &etat, &pere, &groupe, &sid) != 4) continue;
        if (pere == moi && sid == pid && sid != session) d.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(rep);
    return d;
}

// The end of a child of its own group, reaped: the rest of its group, then
// the daemons its processes left and their own groups, killed and reaped.
void finir_groupe(pid_t g) {
    recolter_groupe(g);
    for (pid_t d : demons()) {
        ::kill(-d, SIGKILL);
        ::kill(d, SIGKILL);
        systeme::attendre_fin(d);
        recolter_groupe(d);
    }
}

}  // namespace

// Every process of the group is sent SIGKILL while the child, alive or a
// zombie, still holds the group's number; after the child is reaped, those
// that came to this process as their parents died are reaped in turn, for
// as long as the group has members (a dying process hands its children on a
// moment later), half a second at most, and the daemons the group's
// processes started with them (finir_groupe).
void Enfant::tuer_groupe() {
    ::kill(-pid_, SIGKILL);
}

void Enfant::liberer() {
    if (!dossier_.empty()) {
        supprimer_dossier(dossier_);
        dossier_.clear();
    }
    systeme::fermer(verrou_);
    verrou_ = -1;
    if (partage_) ::munmap(partage_, kPartage);
    partage_ = nullptr;
}

void Enfant::arreter() {
    if (pid_ > 0) {
        if (groupe_) tuer_groupe();
        ::kill(pid_, SIGKILL);
        systeme::attendre_fin(pid_);
        if (groupe_) finir_groupe(pid_);
    }
    pid_ = -1;
    liberer();
}

bool Enfant::attendre(std::string& resultat, const char* quoi, double delai) {
    if (pid_ <= 0) return false;
    using horloge = std::chrono::steady_clock;
    const auto debut = horloge::now();
    // The pause between two looks grows from a tenth of a millisecond to
    // one in the first second, then to ten: a quick child is seen at once
    // (a child of a tenth of a second is not kept waiting for 10 ms), a long
    // one costs nothing.
    long pause = 100000;
    int st = 0;
    // The child's end wakes the wait at once where the system gives a
    // descriptor of the process (the pauses are then only the longest
    // waits); otherwise the pauses run out. Not under a descriptor limit
    // below 256, where the run counts the descriptors it may take.
    struct Descripteur {
        int fd = -1;
        ~Descripteur() { systeme::fermer(fd); }
    } pfd;
    struct rlimit nf;
    if (::getrlimit(RLIMIT_NOFILE, &nf) == 0 && nf.rlim_cur >= 256)
        pfd.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pfd.fd >= 0 && pfd.fd <= 2) {
        // The standard streams' numbers stay theirs to take.
        int g = ::fcntl(pfd.fd, F_DUPFD_CLOEXEC, 3);
        systeme::fermer(pfd.fd);
        pfd.fd = g;
    }
    for (;;) {
        if (signal_recu) {
            arreter();
            traiter_signal();
        }
        if (groupe_ && sorti(pid_)) tuer_groupe();
        if (systeme::fini(pid_, st)) {
            if (groupe_) finir_groupe(pid_);
            break;
        }
        if (delai > 0 && std::chrono::duration<double>(horloge::now() - debut).count() > delai) {
            arreter();
            return false;
        }
        progres_attente(quoi);
        timespec t{0, pause};
        if (pfd.fd >= 0) {
            pollfd q{pfd.fd, POLLIN, 0};
            ::ppoll(&q, 1, &t, nullptr);
        } else {
            ::nanosleep(&t, nullptr);
        }
        pause = std::min(pause * 2, horloge::now() - debut < std::chrono::seconds(1) ? 1000000L : 10000000L);
    }
    pid_ = -1;
    // A Ctrl-C typed at the terminal reaches the child too: its end then
    // says nothing of the work, and the signal comes first.
    if (signal_recu) {
        liberer();
        traiter_signal();
    }
    signal_de_fin = st != -1 && WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    Partage* p = static_cast<Partage*>(partage_);
    bool ok = st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    std::uint64_t n = p->longueur.load(std::memory_order_acquire);
    ok = ok && n <= kTexteMax;
    if (ok) resultat.assign(p->texte, static_cast<std::size_t>(n));
    liberer();
    return ok;
}

bool en_enfant(const std::function<void()>& travail, std::string& resultat, const char* quoi, bool dossier,
               bool* lance, double delai, bool groupe) {
    Enfant e;
    bool l = e.lancer(travail, dossier, false, groupe);
    if (lance) *lance = l;
    return l && e.attendre(resultat, quoi, delai);
}

int executer(const std::vector<std::string>& argv, const std::string& sortie, const std::string& erreurs,
             const std::function<void()>& surveiller) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int entree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int err = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    pid_t pid = entree >= 0 && out >= 0 && err >= 0 ? ::fork() : -1;
    if (pid == 0) {
        // Dies with the child should it be killed alone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::dup2(entree, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    systeme::fermer(entree);
    systeme::fermer(out);
    systeme::fermer(err);
    if (pid < 0) return -1;
    int st = 0;
    while (!systeme::fini(pid, st)) {
        if (surveiller) surveiller();
        timespec t{0, 100000000};
        ::nanosleep(&t, nullptr);
    }
    return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace premiers
