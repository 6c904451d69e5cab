// The number field sieve (CADO-NFS) driven through the program: a balanced
// number it ends, Ctrl-C and SIGTERM in its midst, the program without it,
// and the reading of its log for the progress line.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "decomposition.h"
#include "nfs.h"

using namespace essai;
using NTL::ZZ;

namespace {

// A prime of d digits, from this test program's own seed.
ZZ premier_de(long d) { return essai::premier_de(d, 20270103); }

// The line a decomposition into the two primes p < q gets.
std::string ligne(const ZZ& p, const ZZ& q) { return dec(p * q) + " =  (" + dec(p) + ") X (" + dec(q) + ")"; }

// The notice of a number the table's division cannot reach.
const std::string kAvisTable =
    "Attention : la division par la table ne peut aboutir dans la memoire disponible ; decomposition trouvee par "
    "factorisation directe, table non etendue.\n";

// The notice of a number past the quadratic sieves without CADO-NFS.
const std::string kAvisAbsent =
    "Attention : au-dela de 100 chiffres seul le crible algebrique (CADO-NFS) conclut a coup sur, et il n'est pas "
    "installe : les courbes elliptiques cherchent un facteur sans fin assuree.\n";

// The number field sieve from 55 digits on: CADO-NFS's smallest parameters
// are for 57 to 63 digits, where it ends in a minute on two cores.
const std::string kSeuil = "PREMIERS_NFS_CHIFFRES=55";

// The processes whose command line or working folder lies under dossier,
// this one excepted: what a run there left behind.
std::vector<std::string> processus_sous(const std::string& dossier) {
    std::vector<std::string> v;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid())) continue;
        // Read as the tests read any file: a process that ends meanwhile
        // gives an error on the read, not an exception.
        std::string c = lire("/proc/" + pid + "/cmdline").value_or("");
        std::error_code ec;
        auto cwd = std::filesystem::read_symlink("/proc/" + pid + "/cwd", ec).string();
        if (c.find(dossier) != std::string::npos || (!ec && cwd.rfind(dossier, 0) == 0)) v.push_back(pid + " " + c);
    }
    if (d) closedir(d);
    return v;
}

// The child's log of CADO-NFS under tmp, once it is there.
std::string journal(const std::string& tmp) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp, ec))
        if (auto t = lire(e.path().string() + "/cado.err")) return *t;
    return "";
}

#define SANS_CADO_ON_PASSE()                                                              \
    if (premiers::chemin_cado().empty()) GTEST_SKIP() << "CADO-NFS is not installed here"

// A whole run of the number field sieve takes a minute or two on two cores,
// nearly all of it CADO-NFS's own, which neither the checked build nor the
// thread-checked one checks: there only the stop in its midst runs.
#define RUN_ENTIER()                      \
    SANS_CADO_ON_PASSE();                 \
    if (kAssaini || kFilsVerifies) GTEST_SKIP() << "a whole run of CADO-NFS, in the Release builds only"

TEST(CribleAlgebrique, UnNombreEquilibreSansPetitFacteur) {
    // Two primes of 28 and 29 digits: the curves (up to factors of 17
    // digits) find neither, the number field sieve ends it. Its work folder
    // is in the child's, and both are gone at the end.
    RUN_ENTIER();
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string tmp = dossier_temporaire();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil};
    bool vu = false;
    o.quand = [&](const std::string&, const std::string&) {
        return journal(tmp).find("Lattice Sieving: Starting") != std::string::npos;
    };
    o.agir = [&](const std::string&) { vu = true; };
    o.delai_max = 1200;
    auto r = lancer(reponses({dec(p * q)}), o);
    EXPECT_TRUE(vu) << "no sieving seen";
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
}

TEST(CribleAlgebrique, CtrlCPendantLeCriblage) {
    // Once CADO-NFS sieves (its server, its clients, their sievers all
    // running), Ctrl-C brings the menu back and SIGTERM ends the program:
    // none of its processes and none of its folders is left.
    SANS_CADO_ON_PASSE();
    std::string n = dec(premier_de(28) * premier_de(29));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        std::string tmp = dossier_temporaire();
        Options o;
        o.environnement = {"TMPDIR=" + tmp, kSeuil};
        o.signal = sig;
        bool criblage = false;
        o.quand = [&](const std::string&, const std::string&) {
            criblage = journal(tmp).find("Lattice Sieving: Starting") != std::string::npos;
            return criblage;
        };
        o.delai_max = 600;
        auto r = lancer("1 " + n + " 0", o);
        ASSERT_TRUE(criblage) << r.erreur;
        if (sig == SIGINT) {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + menu());
            EXPECT_EQ(r.statut, 1);
        } else {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN);
            EXPECT_EQ(r.statut, 128 + SIGTERM);
        }
        EXPECT_EQ(r.erreur, "");
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_EQ(r.compte, "2");
        EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
    }
}

TEST(CribleAlgebrique, LeMemeNombreApresCtrlCRepris) {
    // Ctrl-C once the sieving has begun, then the same number again: its
    // second run takes up the work the first left (CADO-NFS finds its
    // polynomial already chosen and its relations so far), the answer is
    // the same as from a whole run, and nothing is left at the end.
    RUN_ENTIER();
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string n = dec(p * q), tmp = dossier_temporaire();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil};
    o.signal = SIGINT;
    bool criblage = false;
    o.quand = [&](const std::string&, const std::string&) {
        criblage = journal(tmp).find("Lattice Sieving: Starting") != std::string::npos;
        return criblage;
    };
    // The second run's log, read while it runs: it is removed with its
    // child's folder at its end.
    std::atomic<bool> fini{false};
    std::string second;
    std::thread lecteur;
    o.agir = [&](const std::string&) {
        lecteur = std::thread([&] {
            while (!fini) {
                std::string j = journal(tmp);
                if (j.find("Polynomial Selection (size optimized): Already finished") != std::string::npos) second = j;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    };
    o.delai_max = 1200;
    auto r = lancer("1 " + n + " 1 " + n + " 0 0", o);
    fini = true;
    if (lecteur.joinable()) lecteur.join();
    ASSERT_TRUE(criblage) << r.erreur;
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + attendu({ligne(p, q)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    ASSERT_NE(second, "") << "the second run did not take up the first one's work";
    EXPECT_NE(second.find("Polynomial Selection (root optimized): Already finished"), std::string::npos) << second;
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
}

TEST(CribleAlgebrique, UneRepriseQuiEchoueRepartDeRien) {
    // A stand-in for cado-nfs.py that fails wherever it finds work kept:
    // after Ctrl-C, the same number asked again finds its kept work fail,
    // and the run is made again from nothing, which answers.
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string d = dossier_temporaire(), script = d + "/cado-nfs.py", tmp = dossier_temporaire();
    std::ofstream(script) << "#!/bin/sh\n"
                             "w=; avant=\n"
                             "for a in \"$@\"; do [ \"$avant\" = --workdir ] && w=$a; avant=$a; done\n"
                             "echo lance >> '" << d << "/appels'\n"
                             "if [ -e \"$w\" ]; then echo repris >> '" << d << "/appels'; exit 1; fi\n"
                             "if [ -e '" << d << "/second' ]; then echo " << dec(p) << " " << dec(q) << "; exit 0; fi\n"
                             "touch '" << d << "/second'; mkdir -p \"$w\"; echo x > \"$w/relations\"\n"
                             "echo 'Info:Lattice Sieving: Starting' >&2\n"
                             "exec sleep 600\n";
    chmod(script.c_str(), 0755);
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil, "PREMIERS_CADO_NFS=" + script};
    o.signal = SIGINT;
    o.quand = [&](const std::string&, const std::string&) {
        return journal(tmp).find("Lattice Sieving: Starting") != std::string::npos;
    };
    auto r = lancer("1 " + dec(p * q) + " 1 " + dec(p * q) + " 0 0", o);
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + attendu({ligne(p, q)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(lire(d + "/appels").value_or(""), "lance\nlance\nrepris\nlance\n");
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
}

TEST(CribleAlgebrique, UnAutreNombreApresCtrlCLacheLeTravailGarde) {
    // The work kept after Ctrl-C is for that number only: the next number
    // factored in a child drops it before its child starts (one of 48
    // digits, above 150 bits, whose child has a folder of its own).
    SANS_CADO_ON_PASSE();
    std::string n = dec(premier_de(28) * premier_de(29));
    ZZ a = premier_de(24), b = premier_de(25);
    if (a > b) std::swap(a, b);
    std::string tmp = dossier_temporaire();
    // The folders made and removed under TMPDIR, in their order.
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, tmp.c_str(), IN_CREATE | IN_DELETE), 0);
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil};
    o.signal = SIGINT;
    std::string garde;
    o.quand = [&](const std::string&, const std::string&) {
        if (journal(tmp).find("Lattice Sieving: Starting") == std::string::npos) return false;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(tmp, ec))
            if (std::filesystem::exists(e.path() / "cado" / "c60.db", ec)) garde = e.path().filename().string();
        return true;
    };
    o.delai_max = 600;
    auto r = lancer("1 " + n + " 1 " + dec(a * b) + " 0 0", o);
    std::vector<std::string> evenements;
    char tampon[1 << 16];
    for (ssize_t k; (k = read(in, tampon, sizeof tampon)) > 0;)
        for (char* e = tampon; e < tampon + k;) {
            auto* ev = reinterpret_cast<inotify_event*>(e);
            if (ev->len > 0) evenements.push_back(std::string(ev->mask & IN_CREATE ? "+" : "-") + ev->name);
            e += sizeof(inotify_event) + ev->len;
        }
    close(in);
    ASSERT_NE(garde, "") << "no work kept while sieving";
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + attendu({ligne(a, b)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);
    // The kept folder goes before the second number's child folder comes.
    auto parti = std::find(evenements.begin(), evenements.end(), "-" + garde);
    ASSERT_NE(parti, evenements.end());
    auto signal = std::find(evenements.begin(), evenements.end(), "+" + garde);
    std::vector<std::string> faits;
    for (auto it = signal; it != evenements.end(); ++it)
        if ((*it)[0] == '+') faits.push_back(*it);
    ASSERT_EQ(faits.size(), 3u) << "the kept folder, the first child's, the second's";
    EXPECT_LT(parti - evenements.begin(),
              std::find(evenements.begin(), evenements.end(), faits[2]) - evenements.begin());
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
}

// A port of the loopback address that no one listens on right now.
int port_libre() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        throw std::runtime_error("port");
    close(s);
    return ntohs(a.sin_port);
}

// A client of CADO-NFS started apart from the program, as on another
// machine: its own folder, its log, a process group of its own.
struct Client {
    pid_t pid = -1;
    std::string dossier = dossier_temporaire();
    Client(const std::string& script, const std::string& serveur, const std::string& sha1, const std::string& nom) {
        std::vector<std::string> a = {script, "--server=" + serveur, "--certsha1=" + sha1, "--clientid=" + nom,
                                      "--basepath=" + dossier, "--exit-on-server-gone"};
        std::string log = dossier + "/client.log";
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> v;
            for (auto& x : a) v.push_back(x.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
    }
    // Its work units sent back to the server, once the server has ended:
    // the client, which would try to reach it for a while yet, is killed.
    long faits() {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        std::string l = lire(dossier + "/client.log").value_or("");
        long n = 0;
        for (auto p = l.find("Upload of "); p != std::string::npos; p = l.find("Upload of ", p + 1))
            if (l.compare(l.find('\n', p) - 10, 10, "succeeded.") == 0) ++n;
        return n;
    }
    ~Client() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(CribleAlgebrique, DeuxClientsDUneAutreMachine) {
    // The server listens on the loopback address at the port given and
    // accepts that address, and this machine runs no client of its own: the
    // notice gives the way to join it, the two clients started apart from
    // the program do all the work units between them, each its share, and
    // the answer is the same. Nothing is left of them or of the server.
    RUN_ENTIER();
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string tmp = dossier_temporaire();
    int port = port_libre();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil, "PREMIERS_NFS_SERVEUR=127.0.0.1:" + std::to_string(port),
                       "PREMIERS_NFS_CLIENTS=127.0.0.1/32", "PREMIERS_NFS_CLIENTS_LOCAUX=0"};
    std::string sha1;
    o.quand = [&](const std::string&, const std::string&) {
        std::string j = journal(tmp);
        auto c = j.find("--certsha1=");
        if (c == std::string::npos || j.size() < c + 11 + 40) return false;
        sha1 = j.substr(c + 11, 40);
        return true;
    };
    std::string script = premiers::chemin_cado();
    script = script.substr(0, script.rfind('/') + 1) + "cado-nfs-client.py";
    std::vector<std::unique_ptr<Client>> clients;
    o.agir = [&](const std::string&) {
        for (const char* nom : {"essai1", "essai2"})
            clients.push_back(
                std::make_unique<Client>(script, "https://127.0.0.1:" + std::to_string(port), sha1, nom));
    };
    o.delai_max = 1200;
    auto r = lancer(reponses({dec(p * q)}), o);
    ASSERT_EQ(clients.size(), 2u) << r.erreur;
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    const std::string avis = "Attention : crible algebrique : d'autres machines y prennent part par cado-nfs-client.py ";
    EXPECT_EQ(r.erreur.rfind(avis, 0), 0u) << r.erreur;
    EXPECT_NE(r.erreur.find(":" + std::to_string(port) + " --certsha1=" + sha1), std::string::npos) << r.erreur;
    EXPECT_EQ(r.erreur.substr(r.erreur.find('\n') + 1), kAvisTable);
    EXPECT_EQ(r.statut, 1);
    for (auto& c : clients) {
        EXPECT_GE(c->faits(), 1) << c->dossier;
        EXPECT_EQ(processus_sous(c->dossier), std::vector<std::string>{});
    }
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
}

TEST(CribleAlgebrique, AbsentLesCriblesQuadratiquesEtUnAvis) {
    // Without CADO-NFS (PREMIERS_CADO_NFS naming no script): up to 100
    // digits the quadratic sieves end the number as before, with no word of
    // the number field sieve; beyond, the notice says it is not installed
    // before the curves search, and Ctrl-C still brings the menu back.
    ZZ p = premier_de(26), q = premier_de(27);
    if (p > q) std::swap(p, q);
    Options o;
    o.environnement = {"PREMIERS_CADO_NFS=/nonexistent/cado-nfs.py", "PREMIERS_NFS_CHIFFRES=40"};
    auto r = lancer(reponses({dec(p * q)}), o);
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);

    std::string grand = dec(premier_de(60) * premier_de(61));
    std::string tmp = dossier_temporaire();
    o.environnement.push_back("TMPDIR=" + tmp);
    o.signal = SIGINT;
    // The notice is out before the child starts, in a folder under TMPDIR.
    bool enfant = false;
    o.quand = [&](const std::string&, const std::string& s) {
        std::error_code ec;
        enfant = s.find(kN) != std::string::npos && !std::filesystem::is_empty(tmp, ec);
        return enfant;
    };
    o.delai_max = 60;
    r = lancer("1 " + grand + " 0", o);
    EXPECT_TRUE(enfant);
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + menu());
    EXPECT_EQ(r.erreur, kAvisAbsent);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

// A stand-in for cado-nfs.py that only leaves a mark that it ran (and gives
// no answer, so that the quadratic sieves take over): whether the program
// started the number field sieve, without CADO-NFS itself.
struct FauxCado {
    std::string dossier = dossier_temporaire(), script = dossier + "/cado-nfs.py", marque = dossier + "/lance";
    FauxCado() {
        std::ofstream(script) << "#!/bin/sh\ntouch '" << marque << "'\n";
        chmod(script.c_str(), 0755);
    }
    bool lance() const { return access(marque.c_str(), F_OK) == 0; }
};

const std::string kRemplace = " : les cribles quadratiques le remplacent.\n";

// Whether t begins with debut and ends with fin.
bool entre(const std::string& t, const std::string& debut, const std::string& fin) {
    return t.size() >= debut.size() + fin.size() && t.rfind(debut, 0) == 0 &&
           t.compare(t.size() - fin.size(), fin.size(), fin) == 0;
}

TEST(CribleAlgebrique, SansPlacePourSonDossierIlNEstPasLance) {
    // A temporary folder on a disk of 20 MB where the sieve's folder would
    // need some 130 MB at 57 digits: once the curves found nothing, the
    // notice says so and the sieve is not started; up to 100 digits the
    // quadratic sieves answer (beyond, the curves' bounded search alone is
    // left, the request ending on a notice if it finds nothing). The files
    // are untouched.
    Tmpfs t(20L << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    FauxCado faux;
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    Options o;
    o.environnement = {"TMPDIR=" + t.dossier, kSeuil, "PREMIERS_CADO_NFS=" + faux.script};
    auto r = lancer(reponses({dec(p * q)}), o);
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    const std::string debut =
        "Attention : crible algebrique (CADO-NFS) : il lui faut environ 130 Mo sur le disque de " + t.dossier +
        ", il n'en reste que ";
    EXPECT_TRUE(entre(r.erreur, debut, " Mo" + kRemplace + kAvisTable)) << r.erreur;
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");

    // 121 digits, a factor of 20 among them: the curves, which come
    // first, find it, and the sieve, which would not have run, is not
    // spoken of.
    ZZ a = premier_de(20), b = premier_de(101);
    r = lancer(reponses({dec(a * b)}), o);
    EXPECT_EQ(r.sortie, attendu({ligne(a, b)}));
    EXPECT_EQ(r.erreur, kAvisTable);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_FALSE(faux.lance());
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(t.dossier, ec)) << t.dossier;
}

TEST(CribleAlgebrique, SansMemoirePourLuiIlNEstPasLance) {
    // 250 MB of address space where the sieve's processes would take some
    // 510 MB at 57 digits: the notice, no sieve, and the quadratic sieves
    // answer within the limit.
    if (kFilsVerifies) GTEST_SKIP() << "limite d'espace d'adresses impossible sous ThreadSanitizer";
    FauxCado faux;
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string tmp = dossier_temporaire();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil, "PREMIERS_CADO_NFS=" + faux.script};
    o.limite_memoire = 250L << 20;
    auto r = lancer(reponses({dec(p * q)}), o);
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    EXPECT_TRUE(entre(r.erreur,
                      "Attention : crible algebrique (CADO-NFS) : il lui faut environ 508 Mo de memoire, il n'en "
                      "reste que ",
                      " Mo" + kRemplace + kAvisTable))
        << r.erreur;
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_FALSE(faux.lance());
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
}

TEST(CribleAlgebrique, UneLongueAttenteEstAnnoncee) {
    // Past the expected time set (here 0 s), a notice gives the time the
    // sieve should take on this machine's threads before it starts (once
    // the curves found nothing: a number they split gets none); below
    // the default of some minutes a number of 57 digits gets none (the
    // whole run above).
    FauxCado faux;
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string tmp = dossier_temporaire();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil, "PREMIERS_CADO_NFS=" + faux.script, "PREMIERS_NFS_ATTENTE=0"};
    auto r = lancer(reponses({dec(p * q)}), o);
    EXPECT_EQ(r.sortie, attendu({ligne(p, q)}));
    EXPECT_TRUE(entre(r.erreur, "Attention : crible algebrique (CADO-NFS) : duree attendue environ ",
                      " de cette machine ; d'autres machines l'abregent (PREMIERS_NFS_SERVEUR).\n" + kAvisTable))
        << r.erreur;
    EXPECT_NE(r.erreur.find(" s sur le"), std::string::npos) << r.erreur;
    EXPECT_TRUE(faux.lance());
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(CribleAlgebrique, LaDureeAttendueSuitLesMesures) {
    // On 9 threads, the times measured; on twice as many, half; from one
    // size to the next it grows, by hours at 120 digits and days at 150.
    EXPECT_NEAR(premiers::nfs_duree_attendue(59, 9), 13, 0.5);
    EXPECT_NEAR(premiers::nfs_duree_attendue(85, 9), 82, 0.5);
    EXPECT_NEAR(premiers::nfs_duree_attendue(101, 9), 402, 0.5);
    EXPECT_NEAR(premiers::nfs_duree_attendue(101, 18), 201, 0.5);
    EXPECT_NEAR(premiers::nfs_duree_attendue(101, 1), 9 * 402, 1);
    for (long d = 40; d < 200; ++d)
        EXPECT_LE(premiers::nfs_duree_attendue(d, 9), premiers::nfs_duree_attendue(d + 1, 9)) << d;
    EXPECT_GT(premiers::nfs_duree_attendue(120, 9), 3600);
    EXPECT_LT(premiers::nfs_duree_attendue(120, 9), 86400);
    EXPECT_GT(premiers::nfs_duree_attendue(150, 9), 2 * 86400);
}

TEST(CribleAlgebrique, LeJournalDonneLEtapeEtLaFinAttendue) {
    // Lines of CADO-NFS's log as it writes them (the word Info coloured):
    // the stage, the share of the relations, the time it expects left.
    std::tm tm{};
    tm.tm_year = 127;
    tm.tm_mon = 0;
    tm.tm_mday = 3;
    tm.tm_hour = 19;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    long fin = static_cast<long>(std::mktime(&tm));
    premiers::SuiviNfs s;
    EXPECT_EQ(s.mots(fin), "crible algebrique");
    s.lire("\x1b[32;1mInfo\x1b[0m:root: Using default parameter file params.c60");
    EXPECT_EQ(s.mots(fin), "crible algebrique");
    s.lire("\x1b[32;1mInfo\x1b[0m:Polynomial Selection (size optimized): Starting");
    EXPECT_EQ(s.mots(fin), "crible algebrique, selection polynomiale");
    s.lire("Info:Lattice Sieving: Starting");
    EXPECT_EQ(s.mots(fin), "crible algebrique, criblage");
    s.lire("Info:Lattice Sieving: Found 5815 relations in 'c60.62000-64000.gz', total is now 12316/49264");
    EXPECT_EQ(s.mots(fin), "crible algebrique, criblage 25 %");
    s.lire("Info:Lattice Sieving: Marking workunit c60_sieving_62000-64000 as ok (25.0% => ETA Sun Jan  3 19:30:00 2027)");
    EXPECT_EQ(s.mots(fin - 150), "crible algebrique, criblage 25 %, encore 3 min environ");
    EXPECT_EQ(s.mots(fin - 40), "crible algebrique, criblage 25 %, encore 40 s environ");
    EXPECT_EQ(s.mots(fin - 3 * 3600 - 600), "crible algebrique, criblage 25 %, encore 3 h 10 min environ");
    EXPECT_EQ(s.mots(fin + 5), "crible algebrique, criblage 25 %");
    s.lire("Info:Lattice Sieving: Marking workunit c60_sieving_61961-62000 as ok (0.4% => ETA Unknown)");
    EXPECT_EQ(s.mots(fin - 40), "crible algebrique, criblage 25 %, encore 40 s environ");
    s.lire("Info:Filtering - Merging: Starting");
    EXPECT_EQ(s.mots(fin), "crible algebrique, filtrage");
    s.lire("Info:Linear Algebra: Starting");
    EXPECT_EQ(s.mots(fin), "crible algebrique, algebre lineaire");
    s.lire("Info:Square Root: Starting");
    EXPECT_EQ(s.mots(fin), "crible algebrique, racine carree");
    s.lire("Warning:Polynomial Selection (size optimized): Found more than one match for:");
    EXPECT_EQ(s.mots(fin), "crible algebrique, racine carree");
}

}  // namespace
