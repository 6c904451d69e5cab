// CADO-NFS's number field sieve run by the factoring child: where its script
// is, when it takes over from the quadratic sieves, its log read for the
// progress line and its answer read back.
#include "nfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "avis.h"
#include "lanceur.h"
#include "systeme.h"
#include "tableau.h"

namespace premiers {

namespace {

// Measured on this machine, 7 cores of 15 (bench/cado.sh with CROISEMENT=1,
// balanced numbers, the machine loaded by other work, one number a size):
// the number field sieve, after its curves, against the quadratic sieves
// took 1.19 times as long at 77 digits (112 s against 94 s), 0.74 times at
// 80 (156 s against 210 s), 0.67 times at 83 (203 s against 304 s), and at
// 85 CADO-NFS alone took 268 s against 487 s for the quadratic sieves (the
// medians of two numbers). The logarithm of the ratio, fitted against the
// digits, crosses zero at 78.1: from 79 digits on the number field sieve is
// the faster.
constexpr long kSeuilNfs = 79;

// What a run of CADO-NFS needs, by the size of the number.
//
// The relations its sieving gathers, by the size of its parameter files
// (share/cado-nfs-3.0.0/factor/params.cNN): the rels_wanted they give, or,
// where they give none, what CADO-NFS derives from their large prime bounds
// (three quarters of the primes below 2^lpb0 and 2^lpb1: 49264 at 57
// digits, 93513 at 65, 177967 at 70, as its logs said). A number takes the
// file of the size next above its own.
struct Taille {
    long chiffres;
    double valeur;
};
constexpr Taille kRelations[] = {
    {60, 49692},     {65, 93880},     {70, 177910},    {75, 232997},    {80, 232997},    {85, 443178},
    {90, 844992},    {95, 2200000},   {100, 3600000},  {105, 5400000},  {110, 8000000},  {115, 11400000},
    {120, 15000000}, {125, 27000000}, {130, 30000000}, {135, 55000000}, {140, 71000000}, {145, 85000000},
    {150, 163000000}, {155, 164000000}, {160, 225000000}, {165, 290000000}, {170, 315000000},
};
// Its work folder at its largest, and the memory of all its processes at
// once (server, clients, sievers), measured with du and the sum of their
// resident sizes every 0.3 s over runs of cado-nfs.py -t 4 on balanced
// numbers: 22.8 MB and 247 MB at 57 digits, 38.4 MB and 285 MB at 65,
// 54.9 MB and 296 MB at 70; and by bench/cado.sh on 7 cores at 85 digits
// (443178 relations wanted): 203 MB and 469 MB. That is at most 460 bytes
// of folder per relation. The model takes more, so that a larger number is
// not let start short: 600 bytes per relation and 100 MB on the disk;
// 500 MB and 150 bytes per relation in memory (the filtering and the linear
// algebra hold the relations kept, the sievers their factor bases).
constexpr double kOctetsParRelation = 600, kDisqueFixe = 100e6;
constexpr double kMemoireParRelation = 150, kMemoireFixe = 500e6;
// Its time on 9 cores of this machine (cado-nfs.py N -t 9, balanced
// numbers): 13 s at 59 digits, 82 s at 85, 152 s at 90, 402 s at 101.
// Between two sizes the time grows geometrically; past the last, as the
// number field sieve's complexity L(n) = exp((64/9)^(1/3) (ln n)^(1/3)
// (ln ln n)^(2/3)) does; it is shared out by the threads it is given.
constexpr Taille kTemps9[] = {{59, 13}, {85, 82}, {90, 152}, {101, 402}};
constexpr double kCoeursMesures = 9;
// Past this expected time a notice is given before the run.
constexpr double kAttenteLongue = 300;

double relations_pour(long chiffres) {
    for (const auto& t : kRelations)
        if (t.chiffres >= chiffres) return t.valeur;
    // Past the last file, twice as many for every ten digits.
    const auto& l = kRelations[std::size(kRelations) - 1];
    return l.valeur * std::pow(2.0, static_cast<double>(chiffres - l.chiffres) / 10);
}

double complexite(long chiffres) {
    const double ln = static_cast<double>(chiffres) * std::log(10.0);
    return std::cbrt(64.0 / 9) * std::cbrt(ln) * std::pow(std::log(ln), 2.0 / 3);
}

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

// A size in bytes for a notice: "840 Mo", "2,3 Go".
std::string taille(double o) {
    if (o < 1e9) return std::to_string(static_cast<long>(std::ceil(o / 1e6))) + " Mo";
    long dixiemes = static_cast<long>(std::ceil(o / 1e8));
    return std::to_string(dixiemes / 10) + (dixiemes % 10 ? "," + std::to_string(dixiemes % 10) : "") + " Go";
}

// The bytes of the files under the folder d (links not followed).
double occupe(const std::string& d) {
    double t = 0;
    std::error_code ec;
    if (d.empty()) return t;
    for (std::filesystem::recursive_directory_iterator
             it(d, std::filesystem::directory_options::skip_permission_denied, ec),
         fin;
         !ec && it != fin; it.increment(ec)) {
        std::error_code e;
        if (it->is_regular_file(e) && !it->is_symlink(e)) t += static_cast<double>(it->file_size(e));
    }
    return t;
}

// The work kept across requests, in the program's own process: the number
// and its folder.
struct Garde {
    std::string n, dossier;
};
Garde garde;
// Set before the child starts, read by it: the number given to the sieve
// and the folder its work goes to.
std::string permis, travail, refus;
// The notice the child gives once the curves have found nothing and the
// sieve's turn comes: its expected time, or what it lacks.
std::string avis_du_tour;
std::string empeche;

void lacher_garde() {
    if (!garde.dossier.empty()) retirer_dossier_garde(garde.dossier);
    garde = {};
}

}  // namespace

double nfs_duree_attendue(long chiffres, unsigned fils) {
    const double c = static_cast<double>(chiffres);
    const auto& premier = kTemps9[0];
    const auto& dernier = kTemps9[std::size(kTemps9) - 1];
    double t9;
    if (chiffres >= dernier.chiffres) {
        t9 = dernier.valeur * std::exp(complexite(chiffres) - complexite(dernier.chiffres));
    } else {
        std::size_t k = 1;
        while (k + 1 < std::size(kTemps9) && kTemps9[k].chiffres < chiffres) ++k;
        const Taille &a = kTemps9[k - 1], &b = kTemps9[k];
        double pente = std::log(b.valeur / a.valeur) / static_cast<double>(b.chiffres - a.chiffres);
        t9 = a.valeur * std::exp(pente * (c - static_cast<double>(a.chiffres)));
        if (chiffres < premier.chiffres) t9 = std::min(t9, premier.valeur);
    }
    return t9 * kCoeursMesures / std::max(1u, fils);
}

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

namespace {

// A setting in seconds or digits, a whole number of at least 0; defaut when
// it is not given or not such a number.
double reglage(const char* nom, double defaut) {
    const char* v = std::getenv(nom);
    if (!v || !*v) return defaut;
    char* fin = nullptr;
    long x = std::strtol(v, &fin, 10);
    return *fin == '\0' && x >= 0 ? static_cast<double>(x) : defaut;
}

// A span of time for a notice: "40 s", "12 min", "3 h 10 min", "6 jours".
std::string attente(double s) {
    long t = static_cast<long>(std::lround(s));
    if (t < 60) return std::to_string(t) + " s";
    if (t < 3600) return std::to_string((t + 30) / 60) + " min";
    if (t < 2 * 86400) return std::to_string(t / 3600) + " h " + std::to_string(t % 3600 / 60) + " min";
    return std::to_string((t + 43200) / 86400) + " jours";
}

}  // namespace

const char* const kSeulesLesCourbes = " : il n'est pas lance, seules les courbes elliptiques cherchent.";
const char* const kLesCriblesQuadratiques = " : les cribles quadratiques le remplacent.";

VoieNfs nfs_preparer(const std::string& n, bool seul_recours) {
    empeche.clear();
    avis_du_tour.clear();
    refus.clear();
    permis.clear();
    travail.clear();
    // Another number's work is not taken up again.
    if (garde.n != n) lacher_garde();
    const long chiffres = static_cast<long>(n.size());
    if (chiffres < seuil_nfs() || chemin_cado().empty()) return VoieNfs::sans;
    if (garde.dossier.empty()) {
        garde.dossier = dossier_garde();
        garde.n = garde.dossier.empty() ? "" : n;
    }
    // The room its work folder takes at its largest and the memory of its
    // processes, against what the temporary folder's disk and the memory
    // have left.
    const double r = relations_pour(chiffres);
    const double disque = kDisqueFixe + kOctetsParRelation * r, memoire = kMemoireFixe + kMemoireParRelation * r;
    std::string ici;
    if (!garde.dossier.empty()) {
        ici = garde.dossier.substr(0, garde.dossier.rfind('/'));
    } else {
        const char* t = std::getenv("TMPDIR");
        ici = t && *t == '/' ? t : "/tmp";
    }
    // What the work kept from a stopped run already takes is room it has.
    struct statvfs fs;
    const double place = ::statvfs((garde.dossier.empty() ? ici : garde.dossier).c_str(), &fs) == 0
                             ? static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) +
                                   occupe(garde.dossier)
                             : disque;
    const double libre = static_cast<double>(memoire_libre());
    std::string manque;
    const std::string suite = seul_recours ? kSeulesLesCourbes : kLesCriblesQuadratiques;
    if (place < disque) {
        manque = "place du disque pour le crible algebrique";
        avis_du_tour = "crible algebrique (CADO-NFS) : il lui faut environ " + taille(disque) + " sur le disque de " +
                       ici + ", il n'en reste que " + taille(place) + suite;
    } else if (libre < memoire) {
        manque = "memoire pour le crible algebrique";
        avis_du_tour = "crible algebrique (CADO-NFS) : il lui faut environ " + taille(memoire) +
                       " de memoire, il n'en reste que " + taille(libre) + suite;
    }
    if (!manque.empty()) {
        lacher_garde();
        if (seul_recours) empeche = manque;
        refus = n;
        return VoieNfs::refusee;
    }
    // A long run is announced with the time it should take here.
    const unsigned fils = fils_ideaux(coeurs(), 32ull << 20);
    const double duree = nfs_duree_attendue(chiffres, fils);
    if (duree > reglage("PREMIERS_NFS_ATTENTE", kAttenteLongue))
        avis_du_tour = "crible algebrique (CADO-NFS) : duree attendue environ " + attente(duree) +
                       (fils > 1 ? " sur les " + std::to_string(fils) + " fils" : " sur le seul fil") +
                       " de cette machine ; d'autres machines l'abregent (PREMIERS_NFS_SERVEUR).";
    permis = n;
    if (!garde.dossier.empty()) travail = garde.dossier + "/cado";
    return VoieNfs::avec;
}

void nfs_conclure(const std::string& n) {
    if (garde.n == n) lacher_garde();
}

std::string nfs_empechement() { return empeche; }

std::string nfs_programme(const std::string& n) { return permis == n ? chemin_cado() : ""; }

bool nfs_refuse(const std::string& n) { return refus == n; }

void nfs_annoncer() {
    if (!avis_du_tour.empty()) avis(avis_du_tour);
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
    // The work folder the parent keeps, where a stopped run left its work,
    // which CADO-NFS takes up again when given the same command.
    const std::string dossier = travail.empty() ? base + "/cado" : travail;
    const bool reprise = dossier == travail && ::access(dossier.c_str(), F_OK) == 0;
    for (const std::string& a :
         {std::string("-t"), std::to_string(std::max(1, fils)), std::string("--workdir"), dossier})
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
    if (r != 0 && reprise) {
        // What was kept did not take it to its end: the whole run again,
        // from nothing.
        retirer_dossier(dossier);
        systeme::fermer(log);
        log = -1;
        reste.clear();
        suivi = SuiviNfs{};
        r = executer(args, sortie, erreurs, surveiller);
    }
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
