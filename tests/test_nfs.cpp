// The number field sieve (CADO-NFS) driven through the program: a balanced
// number it ends, Ctrl-C and SIGTERM in its midst, the program without it,
// and the reading of its log for the progress line.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::ifstream f("/proc/" + pid + "/cmdline");
        std::string c((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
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
    // Its work units sent back to the server, once it has ended (within a
    // minute of the server's end, else killed).
    long faits() {
        for (int q = 0; q < 600 && waitpid(pid, nullptr, WNOHANG) == 0; ++q)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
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
    // accepts that address: the notice gives the way to join it, two clients
    // started apart from the program take work units beside the program's
    // own, and the answer is the same.
    RUN_ENTIER();
    // On a fast machine the program's own clients can take every work unit
    // before the two started here get one: run on demand only, until the
    // test holds the program's own clients back by itself.
    if (!std::getenv("PREMIERS_ESSAI_CLIENTS_NFS"))
        GTEST_SKIP() << "a la demande (PREMIERS_ESSAI_CLIENTS_NFS=1) : les clients du programme peuvent tout faire";
    ZZ p = premier_de(28), q = premier_de(29);
    if (p > q) std::swap(p, q);
    std::string tmp = dossier_temporaire();
    int port = port_libre();
    Options o;
    o.environnement = {"TMPDIR=" + tmp, kSeuil, "PREMIERS_NFS_SERVEUR=127.0.0.1:" + std::to_string(port),
                       "PREMIERS_NFS_CLIENTS=127.0.0.1/32"};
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
    for (auto& c : clients) EXPECT_GE(c->faits(), 1) << c->dossier;
    EXPECT_EQ(processus_sous(tmp), std::vector<std::string>{});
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
