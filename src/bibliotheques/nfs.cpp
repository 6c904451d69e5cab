// CADO-NFS's number field sieve run by the factoring child: where its script
// is, when it takes over from the quadratic sieves, its log read for the
// progress line and its answer read back.
#include "nfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "avis.h"
#include "lanceur.h"
#include "systeme.h"

namespace premiers {

namespace {

// Measured on this machine, 9 cores of 15 (bench/cado.sh with CROISEMENT=1,
// balanced numbers, the machine loaded by other work): the number field
// sieve against the quadratic sieves, both after the same curves, took 2.6
// times as long at 70 digits, 2.2 times at 75, 1.12 times at 85 (297 s
// against 266 s), and less than half at 90 (about 6 min against more than
// 15): the two meet at about 86 digits.
constexpr long kSeuilNfs = 86;

bool executable(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool dossier(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A span of time for the progress line, in its largest unit or two.
std::string duree(long s) {
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string((s + 30) / 60) + " min";
    if (s < 2 * 86400) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
    return std::to_string((s + 43200) / 86400) + " j";
}

// The many-machines settings as CADO-NFS's parameters: the address and port
// its server listens on (PREMIERS_NFS_SERVEUR, "adresse:port" or "port"),
// the clients it accepts (PREMIERS_NFS_CLIENTS, addresses or networks
// a.b.c.d/n separated by commas). Empty when neither is given: the server
// then listens on a port the system picks, for this machine's clients only.
std::vector<std::string> reglages_serveur() {
    std::vector<std::string> v;
    if (const char* s = std::getenv("PREMIERS_NFS_SERVEUR"); s && *s) {
        std::string t = s;
        auto d = t.rfind(':');
        if (d != std::string::npos) {
            if (d > 0) v.push_back("server.address=" + t.substr(0, d));
            t = t.substr(d + 1);
        }
        if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) v.push_back("server.port=" + t);
    }
    if (const char* c = std::getenv("PREMIERS_NFS_CLIENTS"); c && *c) v.push_back(std::string("server.whitelist=") + c);
    return v;
}

// The clients this machine runs itself (PREMIERS_NFS_CLIENTS_LOCAUX, a
// number), -1 when it is not given: CADO-NFS then starts as many as the
// threads allow. 0 makes this machine a bare server, which only hands out
// the work and does the stages that follow the sieving.
long clients_locaux() {
    const char* v = std::getenv("PREMIERS_NFS_CLIENTS_LOCAUX");
    if (!v || !*v) return -1;
    char* fin = nullptr;
    long n = std::strtol(v, &fin, 10);
    return fin != v && *fin == '\0' && n >= 0 ? n : -1;
}

}  // namespace

std::string chemin_cado() {
    if (const char* v = std::getenv("PREMIERS_CADO_NFS")) {
        std::string p = v;
        if (dossier(p)) {
            for (const char* s : {"/cado-nfs.py", "/bin/cado-nfs.py"})
                if (executable(p + s)) return p + s;
            return "";
        }
        return executable(p) ? p : "";
    }
    if (executable(kCadoInstalle)) return kCadoInstalle;
    if (const char* chemin = std::getenv("PATH")) {
        std::istringstream in(chemin);
        std::string d;
        while (std::getline(in, d, ':'))
            if (!d.empty() && executable(d + "/cado-nfs.py")) return d + "/cado-nfs.py";
    }
    return "";
}

long seuil_nfs() {
    if (const char* v = std::getenv("PREMIERS_NFS_CHIFFRES")) {
        char* fin = nullptr;
        long s = std::strtol(v, &fin, 10);
        if (fin != v && *fin == '\0' && s >= 1) return s;
    }
    return kSeuilNfs;
}

void SuiviNfs::lire(std::string ligne) {
    // Its lines read "Info:<task>: <message>", the word Info coloured.
    for (std::size_t e; (e = ligne.find('\x1b')) != std::string::npos;) {
        std::size_t m = ligne.find('m', e);
        ligne.erase(e, m == std::string::npos ? std::string::npos : m - e + 1);
    }
    static const std::pair<const char*, const char*> kEtapes[] = {
        {"Info:Polynomial Selection", "selection polynomiale"},
        {"Info:Lattice Sieving", "criblage"},
        {"Info:Filtering", "filtrage"},
        {"Info:Linear Algebra", "algebre lineaire"},
        {"Info:Quadratic Characters", "algebre lineaire"},
        {"Info:Square Root", "racine carree"},
    };
    const char* etape = nullptr;
    for (const auto& [debut, nom] : kEtapes)
        if (ligne.rfind(debut, 0) == 0) etape = nom;
    if (!etape) return;
    if (etape != etape_) {
        etape_ = etape;
        part_ = -1;
        fin_ = 0;
    }
    // The relations found so far: "..., total is now 6023/49264".
    if (auto t = ligne.find("total is now "); t != std::string::npos) {
        char* fin = nullptr;
        double a = std::strtod(ligne.c_str() + t + 13, &fin);
        if (fin && *fin == '/') {
            double b = std::atof(fin + 1);
            if (b > 0) part_ = std::min(100.0, 100 * a / b);
        }
    }
    // A work unit done: "(12.3% => ETA Sun Jan  3 19:30:12 2027)".
    if (auto p = ligne.find("% => ETA "); p != std::string::npos) {
        std::tm tm{};
        if (::strptime(ligne.c_str() + p + 9, "%a %b %d %H:%M:%S %Y", &tm)) {
            tm.tm_isdst = -1;
            fin_ = static_cast<long>(std::mktime(&tm));
        }
    }
}

std::string SuiviNfs::mots(long maintenant) const {
    std::string t = "crible algebrique";
    if (!etape_) return t;
    t += std::string(", ") + etape_;
    if (part_ >= 0) t += " " + std::to_string(static_cast<long>(part_)) + " %";
    if (fin_ > maintenant) t += ", encore " + duree(fin_ - maintenant) + " environ";
    return t;
}

bool nfs_factoriser(const std::string& cado, const std::string& n, int fils, std::vector<std::string>& facteurs,
                    const std::function<void(const std::string&)>& annonce) {
    facteurs.clear();
    char ici[4096];
    if (!::getcwd(ici, sizeof ici)) return false;
    const std::string base = ici, sortie = base + "/cado.out", erreurs = base + "/cado.err";
    // The log, read as it grows: each stage, each sieving step, is told.
    int log = -1;
    std::string reste;
    SuiviNfs suivi;
    const std::vector<std::string> serveur = reglages_serveur();
    const long locaux = clients_locaux();
    bool dit = false;
    auto surveiller = [&] {
        if (log < 0) log = ::open(erreurs.c_str(), O_RDONLY | O_CLOEXEC);
        if (log < 0) return;
        char b[8192];
        for (;;) {
            ssize_t k = ::read(log, b, sizeof b);
            if (k <= 0) break;
            reste.append(b, static_cast<std::size_t>(k));
        }
        std::size_t debut = 0;
        for (std::size_t fin; (fin = reste.find('\n', debut)) != std::string::npos; debut = fin + 1) {
            std::string ligne = reste.substr(debut, fin - debut);
            suivi.lire(ligne);
            // Where other machines are to take part, the way their clients
            // join this server (its address and its certificate's hash).
            static const std::string kClients = "additional cado-nfs-client.py scripts with parameters: ";
            if (auto c = ligne.find(kClients); (!serveur.empty() || locaux == 0) && !dit && c != std::string::npos) {
                avis("crible algebrique : d'autres machines y prennent part par cado-nfs-client.py " +
                     ligne.substr(c + kClients.size()));
                dit = true;
            }
        }
        reste.erase(0, debut);
        if (annonce) annonce(suivi.mots(static_cast<long>(std::time(nullptr))));
    };
    // Its parameters right after the number, its options after them.
    std::vector<std::string> args = {cado, n};
    args.insert(args.end(), serveur.begin(), serveur.end());
    for (const std::string& a : {std::string("-t"), std::to_string(std::max(1, fils)), std::string("--workdir"), base + "/cado"})
        args.push_back(a);
    // The threads shared among the local clients, or none of them.
    if (locaux == 0) {
        args.push_back("--server");
    } else if (locaux > 0) {
        for (const std::string& a : {std::string("--slaves"), std::to_string(locaux), std::string("--client-threads"),
                                     std::to_string(std::max<long>(1, std::max(1, fils) / locaux))})
            args.push_back(a);
    }
    int r = executer(args, sortie, erreurs, surveiller);
    systeme::fermer(log);
    if (r != 0) return false;
    // Its answer: the factors on the last line of its standard output.
    std::ifstream in(sortie);
    std::string ligne, derniere;
    while (std::getline(in, ligne))
        if (ligne.find_first_not_of(" \t\r") != std::string::npos) derniere = ligne;
    std::istringstream mots(derniere);
    NTL::ZZ produit(1);
    for (std::string f; mots >> f;) {
        for (char c : f)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        NTL::ZZ x = NTL::conv<NTL::ZZ>(f.c_str());
        if (x < 2) return false;
        produit *= x;
        facteurs.push_back(f);
    }
    if (facteurs.size() < 2 || produit != NTL::conv<NTL::ZZ>(n.c_str())) {
        facteurs.clear();
        return false;
    }
    return true;
}

}  // namespace premiers
