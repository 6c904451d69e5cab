// The test driver: fork, a pipe for the answers, pipes for both outputs, and
// the files of the folder read back once the program has ended.
#include "pilote.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace essai {

std::optional<std::string> lire(const std::string& chemin) {
    // Only regular files: a FIFO would wait for a writer.
    struct stat st;
    if (stat(chemin.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

void ecrire(const std::string& chemin, const std::string& contenu) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << contenu;
}

namespace {
// Folders made by this test program, removed when it ends.
struct Dossiers {
    std::vector<std::string> faits;
    ~Dossiers() {
        std::error_code e;
        for (auto& d : faits) std::filesystem::remove_all(d, e);
    }
};
Dossiers dossiers;
}  // namespace

std::string dossier_temporaire() {
    const char* base = std::getenv("TMPDIR");
    std::string m = std::string(base && *base ? base : "/tmp") + "/premiers-essai-XXXXXX";
    std::vector<char> b(m.begin(), m.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) throw std::runtime_error("mkdtemp");
    dossiers.faits.push_back(b.data());
    return b.data();
}

const std::vector<long>& premiers_jusqua(long borne) {
    static std::vector<long> p;
    static long fait = 0;
    if (borne > fait) {
        std::vector<bool> c(borne + 1, false);
        p.clear();
        for (long x = 2; x <= borne; ++x) {
            if (c[x]) continue;
            p.push_back(x);
            for (long y = x * x; y <= borne; y += x) c[y] = true;
        }
        fait = borne;
    }
    return p;
}

std::string liste_de(long n) {
    // The prime of rank n is below n (ln n + ln ln n) from n = 6 on: one
    // sieve is enough.
    double x = static_cast<double>(n);
    long borne = n < 6 ? 100 : static_cast<long>(x * (std::log(x) + std::log(std::log(x)))) + 100;
    while (static_cast<long>(premiers_jusqua(borne).size()) < n) borne *= 2;
    const auto& p = premiers_jusqua(borne);
    std::string s;
    for (long q = 0; q < n; ++q) s += std::to_string(p[q]) + " ";
    return s;
}

std::string cgroupe_memoire(long limite) {
    static int n = 0;
    std::string d = "/sys/fs/cgroup/memory/premiers-essai-" + std::to_string(getpid()) + "-" + std::to_string(n++);
    if (mkdir(d.c_str(), 0755) != 0) return "";
    std::ofstream(d + "/memory.limit_in_bytes") << limite;
    std::ofstream(d + "/memory.memsw.limit_in_bytes") << limite;
    auto lu = lire(d + "/memory.limit_in_bytes");
    if (!lu || std::stol(*lu) > limite) {
        rmdir(d.c_str());
        return "";
    }
    return d;
}

std::string cgroupe_processus(long limite) {
    static int n = 0;
    std::string d = "/sys/fs/cgroup/pids/premiers-essai-" + std::to_string(getpid()) + "-" + std::to_string(n++);
    if (mkdir(d.c_str(), 0755) != 0) return "";
    std::ofstream(d + "/pids.max") << limite;
    auto lu = lire(d + "/pids.max");
    if (!lu || lu->empty() || (*lu)[0] < '0' || (*lu)[0] > '9' || std::stol(*lu) > limite) {
        rmdir(d.c_str());
        return "";
    }
    return d;
}

Tmpfs::Tmpfs(long octets) {
    std::string d = dossier_temporaire();
    std::string opt = "size=" + std::to_string(octets);
    if (mount("tmpfs", d.c_str(), "tmpfs", 0, opt.c_str()) == 0) dossier = d;
}

bool Tmpfs::lecture_seule() {
    return !dossier.empty() && mount("tmpfs", dossier.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

Tmpfs::~Tmpfs() {
    if (!dossier.empty()) umount2(dossier.c_str(), MNT_DETACH);
}

void remplir_disque(const std::string& dossier) {
    int fd = open((dossier + "/remplissage").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    std::vector<char> b(1 << 16, 'x');
    for (std::size_t t = b.size(); t >= 1; t /= 2)
        while (write(fd, b.data(), t) == static_cast<ssize_t>(t)) {
        }
    close(fd);
}

namespace {

// Adds an option to those the address sanitizer of the program started reads.
void options_assainisseur(const std::string& option) {
    const char* a = getenv("ASAN_OPTIONS");
    std::string v = a != nullptr && *a != '\0' ? std::string(a) + ":" + option : option;
    setenv("ASAN_OPTIONS", v.c_str(), 1);
}

// The program of the run under way, for temps_processeur and its children.
pid_t en_cours = -1;

}  // namespace

double temps_processeur() { return temps_processeur(en_cours); }

std::vector<std::string> champs_stat(const std::string& chemin) {
    std::vector<std::string> champs;
    auto stat = lire(chemin);
    // The name, in parentheses, may hold blanks and parentheses itself.
    std::size_t q = stat ? stat->rfind(')') : std::string::npos;
    if (q == std::string::npos) return champs;
    std::istringstream l(stat->substr(q + 1));
    for (std::string c; l >> c;) champs.push_back(c);
    return champs;
}

void arreter(int pid) {
    ::kill(pid, SIGSTOP);
    const std::string taches = "/proc/" + std::to_string(pid) + "/task";
    for (;;) {
        bool tous = true;
        std::error_code e;
        for (auto& t : std::filesystem::directory_iterator(taches, e)) {
            auto c = champs_stat(t.path().string() + "/stat");
            if (!c.empty() && c[0] != "T" && c[0] != "Z" && c[0] != "X") tous = false;
        }
        if (tous || e) return;
        usleep(200);
    }
}

double temps_processeur(int pid) {
    // utime and stime, fields 14 and 15.
    auto c = champs_stat("/proc/" + std::to_string(pid) + "/stat");
    if (c.size() < 13) return 0;
    unsigned long long u = std::stoull(c[11]), s = std::stoull(c[12]);
    return static_cast<double>(u + s) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<int> enfants(int pid) {
    std::vector<int> e;
    std::error_code ec;
    for (auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        auto c = lire(t.path().string() + "/children");
        if (!c) continue;
        std::istringstream l(*c);
        for (int n; l >> n;) e.push_back(n);
    }
    return e;
}

bool a_un_enfant() { return !enfants(en_cours).empty(); }

std::vector<int> enfants_du_programme() { return enfants(en_cours); }

Resultat lancer(const std::string& entree, const Options& o) {
    Resultat res;
    std::string groupe;
    if (o.cgroupe_memoire >= 0) {
        groupe = cgroupe_memoire(o.cgroupe_memoire);
        if (groupe.empty()) throw std::runtime_error("cgroupe");
    }
    std::string groupe_pids;
    if (o.cgroupe_processus >= 0) {
        groupe_pids = cgroupe_processus(o.cgroupe_processus);
        if (groupe_pids.empty()) throw std::runtime_error("cgroupe pids");
    }
    res.dossier = o.dossier.empty() ? dossier_temporaire() : o.dossier;
    if (o.liste) ecrire(res.dossier + "/liste2.txt", *o.liste);
    if (o.compte) ecrire(res.dossier + "/NN2.txt", *o.compte);

    const char* exe = o.programme.empty() ? PREMIERS_EXE : o.programme.c_str();
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
    // The answers in a file of their own, outside the working folder, read
    // as standard input from its start.
    int fichier = -1;
    if (o.entree_fichier) {
        std::string chemin = dossier_temporaire() + "/reponses.txt";
        ecrire(chemin, entree);
        fichier = open(chemin.c_str(), O_RDONLY);
        if (fichier < 0) throw std::runtime_error("reponses");
    }
    std::vector<std::string> args{exe};
    args.insert(args.end(), o.arguments.begin(), o.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, as a shell gives each job: held still
        // (SIGSTOP), the program or a child of its own is then never in a
        // group that the kernel finds orphaned and hangs up (SIGHUP), as it
        // would in the group of tests run from a shell that has gone.
        setpgid(0, 0);
        dup2(fichier >= 0 ? fichier : in[0], 0);
        if (fichier >= 0) close(fichier);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (o.sans_entree) close(0);
        if (o.sans_sortie) close(1);
        if (o.sans_erreur) close(2);
        if (!groupe.empty()) {
            std::ofstream(groupe + "/cgroup.procs") << getpid() << std::endl;
        }
        if (!groupe_pids.empty()) {
            std::ofstream(groupe_pids + "/cgroup.procs") << getpid() << std::endl;
        }
        for (const auto& v : o.environnement) putenv(const_cast<char*>(v.c_str()));
        if (o.limite_descripteurs >= 0) {
            // Only the three standard streams: the limit then means what it says.
            close_range(3, ~0u, 0);
            struct rlimit rl{static_cast<rlim_t>(o.limite_descripteurs), static_cast<rlim_t>(o.limite_descripteurs)};
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        if (chdir(res.dossier.c_str()) != 0) _exit(120);
        if (o.limite_fichier >= 0) {
            struct rlimit rl{static_cast<rlim_t>(o.limite_fichier), static_cast<rlim_t>(o.limite_fichier)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (o.limite_memoire >= 0) {
            if (kAssaini) {
                // Applied by the program itself once its sanitizer has
                // reserved its address space (assainisseurs.cpp). The
                // memory freed is not held back to catch its later uses: the
                // space left is then that of a run without the sanitizer.
                setenv("PREMIERS_ESSAI_LIMITE_AS", std::to_string(o.limite_memoire).c_str(), 1);
                options_assainisseur("quarantine_size_mb=0");
            } else {
                struct rlimit rl{static_cast<rlim_t>(o.limite_memoire), static_cast<rlim_t>(o.limite_memoire)};
                setrlimit(RLIMIT_AS, &rl);
            }
        }
        // A memory group counts what the sanitizer holds back of the memory
        // freed, which the program cannot see as its own: held back, it
        // would take the group's room the program reckons with.
        if (kAssaini && o.cgroupe_memoire >= 0) options_assainisseur("quarantine_size_mb=0");
        // The leak check starts a task of its own at the exit, which a group
        // limiting the tasks refuses: it stays for the runs without one.
        if (kAssaini && o.cgroupe_processus >= 0) options_assainisseur("detect_leaks=0");
        if (o.limite_pile >= 0) {
            struct rlimit rl{static_cast<rlim_t>(o.limite_pile), static_cast<rlim_t>(o.limite_pile)};
            setrlimit(RLIMIT_STACK, &rl);
        }
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        execv(exe, argv.data());
        _exit(121);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (fichier >= 0) {
        close(fichier);
        close(in[1]);
    }
    // The answers all at once; a program that ends early must not stop us.
    signal(SIGPIPE, SIG_IGN);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::size_t ecrit = 0;
    std::string a_ecrire = entree;
    bool in_ouvert = fichier < 0;
    auto debut = std::chrono::steady_clock::now();
    bool envoye = false;
    char buf[65536];
    bool out_ouvert = true, err_ouvert = true;
    en_cours = pid;
    // In steps, the status of a program that ended while it was to be held
    // still (reaped then).
    bool fini = false;
    int st = 0;
    while (out_ouvert || err_ouvert) {
        if (in_ouvert && ecrit == a_ecrire.size() && (!o.garder_entree || envoye || !o.signal) &&
            (o.suite.empty() || envoye)) {
            close(in[1]);
            in_ouvert = false;
        }
        std::vector<pollfd> pf;
        if (out_ouvert && (!o.bloquer_sortie || envoye)) pf.push_back({out[0], POLLIN, 0});
        if (err_ouvert) pf.push_back({err[0], POLLIN, 0});
        if (in_ouvert && ecrit < a_ecrire.size()) pf.push_back({in[1], POLLOUT, 0});
        bool pas = o.pas_a_pas && !envoye && !fini;
        poll(pf.data(), pf.size(), pas ? 1 : 20);
        if (pas) {
            // Held still, and known to be (every thread stopped) before
            // anything is looked at; what it wrote is then all taken in.
            kill(pid, SIGSTOP);
            int s = 0;
            if (waitpid(pid, &s, WUNTRACED) == pid && !WIFSTOPPED(s)) {
                fini = true;
                st = s;
            }
            for (auto& p : pf) p.revents = 0;
            poll(pf.data(), pf.size(), 0);
        }
        for (auto& p : pf) {
            if (p.fd == in[1] && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                if (ecrit == a_ecrire.size()) continue;
                ssize_t w = write(in[1], a_ecrire.data() + ecrit, a_ecrire.size() - ecrit);
                if (w > 0) ecrit += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN) {
                    close(in[1]);
                    in_ouvert = false;
                }
            } else if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(p.fd, buf, sizeof buf);
                if (n <= 0) {
                    if (p.fd == out[0]) out_ouvert = false;
                    else err_ouvert = false;
                } else {
                    (p.fd == out[0] ? res.sortie : res.erreur).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        if ((o.signal || o.agir) && !envoye && o.quand && o.quand(res.dossier, res.sortie)) {
            if (o.agir) {
                if (o.geler_pendant_agir) kill(pid, SIGSTOP);
                o.agir(res.dossier);
                if (o.geler_pendant_agir) kill(pid, SIGCONT);
            }
            if (o.signal) kill(pid, o.signal);
            a_ecrire += o.suite;
            envoye = true;
        }
        if (pas && !fini) kill(pid, SIGCONT);
        double ecoule = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        if (ecoule > o.delai_max && !fini) {
            kill(pid, SIGKILL);
            res.erreur += "\n[essai: tue apres le delai]\n";
        }
    }
    if (in_ouvert) close(in[1]);
    close(out[0]);
    close(err[0]);
    if (!fini) waitpid(pid, &st, 0);
    en_cours = -1;
    if (!groupe.empty()) rmdir(groupe.c_str());
    if (!groupe_pids.empty()) rmdir(groupe_pids.c_str());
    res.statut = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    res.liste = lire(res.dossier + "/liste2.txt");
    res.compte = lire(res.dossier + "/NN2.txt");
    return res;
}

}  // namespace essai
