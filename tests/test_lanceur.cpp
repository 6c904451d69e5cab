// Threads and child processes the system refuses, a temporary folder that
// cannot be written, few descriptors, memory limits: driven through the
// program, every answer as without them, or a notice, never an abort or a
// hang; and the folders a killed instance leaves are cleared by the next.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include "decomposition.h"

using namespace essai;
using NTL::ZZ;

namespace {

// The product of two primes of 25 and 26 digits (166 bits): beyond the
// table's reach, and factored by the libraries in a child process.
const ZZ kP25 = NTL::conv<ZZ>("1000000000000000000000007"), kP26 = NTL::conv<ZZ>("10000000000000000000000013");
const std::string kN51 = dec(kP25 * kP26);
const std::string kLigne51 = kN51 + " =  (" + dec(kP25) + ") X (" + dec(kP26) + ")";
const std::string kAvisDirect =
    "Attention : la division par la table ne peut aboutir dans la memoire disponible ; decomposition trouvee "
    "par factorisation directe, table non etendue.\n";

bool groupe_processus_possible() {
    std::string g = cgroupe_processus(1);
    if (g.empty()) return false;
    rmdir(g.c_str());
    return true;
}

std::string ligne_compte_concat(const std::string& sortie) {
    std::size_t q = sortie.find("Il y a");
    return q == std::string::npos ? "" : sortie.substr(q, sortie.find('\n', q) - q);
}

// The names in folder d starting with "premiers-".
std::vector<std::string> restes(const std::string& d) {
    std::vector<std::string> v;
    if (DIR* r = opendir(d.c_str())) {
        while (dirent* e = readdir(r))
            if (std::string(e->d_name).rfind("premiers-", 0) == 0) v.push_back(e->d_name);
        closedir(r);
    }
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(Lanceur, SansFilNiProcessusLesReponsesRestentLesMemes) {
    if (!groupe_processus_possible()) GTEST_SKIP() << "pas de groupe de controle des processus ici";
    // One task in all: no thread nor child can be started; two: a child, but
    // no thread in either. Every way that uses them (the engine's pieces,
    // the search's workers, the count's and the factorization's children)
    // gives the same answers, byte for byte.
    const std::vector<std::string> entrees = {
        "2 =2000000 0",                 // the engine's compute on every core
        "4 2 1 1000000 1 0 0",          // the search's workers
        "4 3 1 1000000 0 0 0",
        "3 1 100000000 1 0",            // the count's child
        "3 1 3000000 0 0",              // the listing's pieces
        reponses({kN51}),               // the factorization's child
    };
    for (const auto& e : entrees) {
        Resultat libre = lancer(e);
        EXPECT_EQ(libre.statut, 1);
        for (long taches : {1, 2}) {
            SCOPED_TRACE(e + " en " + std::to_string(taches) + " taches");
            Options o;
            o.cgroupe_processus = taches;
            o.delai_max = 60;
            Resultat seul = lancer(e, o);
            EXPECT_EQ(seul.statut, 1);
            EXPECT_EQ(seul.sortie, libre.sortie);
            EXPECT_EQ(seul.erreur, libre.erreur);
            EXPECT_EQ(seul.liste, libre.liste);
            EXPECT_EQ(seul.compte, libre.compte);
        }
    }
}

TEST(Lanceur, SousUneLimiteDEspaceAdresseLaRechercheCompteJuste) {
    // Threads whose stacks the address space cannot hold are done without:
    // the counts are those of a run without limit, and nothing aborts.
    for (const char* e : {"4 2 1 1000000 1 0 0", "4 3 1 1000000 1 0 0"}) {
        const std::string attendu = ligne_compte_concat(lancer(e).sortie);
        ASSERT_NE(attendu, "");
        for (long limite : {250000000L, 120000000L}) {
            SCOPED_TRACE(std::string(e) + " sous " + std::to_string(limite));
            Options o;
            o.limite_memoire = limite;
            Resultat r = lancer(e, o);
            EXPECT_EQ(r.statut, 1) << r.erreur;
            EXPECT_EQ(ligne_compte_concat(r.sortie), attendu);
            EXPECT_EQ(r.erreur.find("terminate"), std::string::npos) << r.erreur;
            coherence::fichiers_coherents(r);
        }
    }
}

TEST(Lanceur, SansDossierTemporaireNiDescripteursLaBibliothequeRepond) {
    // A temporary folder that cannot be written, or six descriptors in all
    // (the standard streams, the folder's lock, the list and the count):
    // the factorization still comes from the libraries, the table neither
    // divides nor grows.
    struct Cas {
        const char* nom;
        std::vector<std::string> env;
        long descripteurs;
    };
    for (const Cas& c : {Cas{"TMPDIR=/proc", {"TMPDIR=/proc"}, -1}, Cas{"6 descripteurs", {}, 6},
                         Cas{"les deux", {"TMPDIR=/proc"}, 6}}) {
        SCOPED_TRACE(c.nom);
        Options o;
        o.environnement = c.env;
        o.limite_descripteurs = c.descripteurs;
        o.delai_max = 60;
        Resultat r = lancer(reponses({kN51}), o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.sortie, attendu({kLigne51}));
        EXPECT_EQ(r.erreur, kAvisDirect);
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_EQ(r.compte, "2");
    }
}

TEST(Lanceur, SansBibliothequeNiDivisionPossibleUnAvis) {
    if (!groupe_processus_possible()) GTEST_SKIP() << "pas de groupe de controle des processus ici";
    // The product of two primes of 30 digits with no child to be had: too
    // large for the libraries in the program's own process, and the table
    // cannot be sure to divide it. No division is started: one notice, no
    // result line, the files as they were, and the next answers taken.
    std::string n = dec(NTL::NextPrime(NTL::power(ZZ(10), 29)) * NTL::NextPrime(NTL::power(ZZ(10), 30)));
    Options o;
    o.cgroupe_processus = 1;
    o.delai_max = 60;
    Resultat r = lancer(reponses({n, kN51}), o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + kEncore + kN + " \n \n \t " + kLigne51 + kEncore + menu());
    EXPECT_EQ(compte(r.erreur, "Attention : "), 2) << r.erreur;
    EXPECT_NE(r.erreur.find("la factorisation directe n'a pu se faire"), std::string::npos) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Lanceur, PeuDeDescripteursNeCachentPasLaMemoire) {
    if (cgroupe_memoire(1L << 30).empty()) GTEST_SKIP() << "pas de groupe de controle de la memoire ici";
    // 160 MB of table in a group of 128 MB, with six descriptors (the
    // fewest a run works with: the standard streams, the folder's lock, the
    // list and the count): the limits read at the start still refuse it
    // with the notice; the system does not kill the program.
    Options o;
    o.cgroupe_memoire = 128L << 20;
    o.limite_descripteurs = 6;
    Resultat r = lancer("2\n=20000000\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_NE(r.erreur.find("memoire insuffisante"), std::string::npos) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Lanceur, LesPreuvesSousLimiteDeMemoireFinissent) {
    // 2^200 + 1 split twice in one run under 150 MB of address space: every
    // piece beyond the table is proven by the libraries, on one thread in
    // the program's own process; the second analysis ends like the first.
    const std::string n = dec(NTL::power(ZZ(2), 200) + 1);
    Options o;
    o.limite_memoire = 150L << 20;
    o.delai_max = 60;
    Resultat r = lancer("4 1 " + n + " 1 " + n + " 0 0 0", o);
    EXPECT_EQ(r.statut, 1) << r.erreur;
    EXPECT_EQ(compte(r.sortie, "Effectif des concanetations differentes possibles = 52 "), 2);
    coherence::fichiers_coherents(r);
    // A prime of 130 digits is proven in a child, on the threads the memory
    // allows: the same line as without a limit.
    const std::string p = dec(NTL::NextPrime(NTL::power(ZZ(10), 129)));
    Resultat libre = lancer(reponses({p}));
    Resultat limite = lancer(reponses({p}), o);
    EXPECT_EQ(libre.sortie, attendu({p + "  est un nombre premier. "}));
    EXPECT_EQ(limite.sortie, libre.sortie);
    EXPECT_EQ(limite.statut, 1);
}

TEST(Lanceur, LesDossiersLaissesParUnProgrammeTueSontRetires) {
    const std::string tmp = dossier_temporaire();
    const std::string env = "TMPDIR=" + tmp;
    // Killed while a child factors the product of two primes of 60 digits:
    // its folder stays behind.
    std::string long60 = dec(NTL::NextPrime(NTL::power(ZZ(10), 59) * 3) * NTL::NextPrime(NTL::power(ZZ(10), 59) * 7));
    Options k;
    k.environnement = {env};
    k.signal = SIGKILL;
    k.garder_entree = true;
    k.quand = [&](const std::string&, const std::string&) { return !restes(tmp).empty(); };
    k.delai_max = 60;
    lancer(reponses({long60}), k);
    // The child's, and where the number field sieve is installed the one
    // its work is kept in, which the program made just before.
    std::vector<std::string> laisse = restes(tmp);
    ASSERT_GE(laisse.size(), 1u);
    ASSERT_LE(laisse.size(), 2u);
    // The child dies with its parent, and its lock with it.
    for (const auto& l : laisse) {
        const std::string verrou = tmp + "/" + l + "/verrou";
        for (int t = 0; t < 500; ++t) {
            int fd = open(verrou.c_str(), O_RDONLY);
            // (A folder killed before its lock was made has none.)
            bool libre = fd >= 0 ? flock(fd, LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
            if (fd >= 0) close(fd);
            if (libre) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Beside it: the folder of a running instance (this test holds its
    // lock), one of an instance gone without a lock, and folders of other
    // forms, which are not the program's.
    pid_t mort = fork();
    if (mort == 0) _exit(0);
    waitpid(mort, nullptr, 0);
    const std::string vivant = "premiers-" + std::to_string(getpid()) + "-vivant";
    const std::string parti = "premiers-" + std::to_string(mort) + "-partiX";
    for (const std::string& d : {vivant, parti, std::string("premiers-essai-autre"), std::string("premiers-abcdef")})
        mkdir((tmp + "/" + d).c_str(), 0700);
    int tenu = open((tmp + "/" + vivant + "/verrou").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(tenu, 0);
    ASSERT_EQ(flock(tenu, LOCK_EX), 0);

    // The next factorization clears what no running instance owns.
    Options o;
    o.environnement = {env};
    Resultat r = lancer(reponses({kN51}), o);
    EXPECT_EQ(r.sortie, attendu({kLigne51}));
    std::vector<std::string> gardes = {"premiers-abcdef", "premiers-essai-autre", vivant};
    std::sort(gardes.begin(), gardes.end());
    EXPECT_EQ(restes(tmp), gardes);
    close(tenu);
}

TEST(Lanceur, LeRetraitDUnDossierLaisseNeSortPasDeSonSysteme) {
    // The folder of a killed instance, holding beside its own files a bind
    // mount of a folder from elsewhere and a link to it: the clean-up
    // removes the folder's own files and nothing of the other folder, seen
    // neither through the mount nor through the link.
    const std::string tmp = dossier_temporaire();
    const std::string ailleurs = dossier_temporaire();
    ecrire(ailleurs + "/precieux", "a garder\n");
    mkdir((ailleurs + "/sous").c_str(), 0700);
    ecrire(ailleurs + "/sous/aussi", "a garder aussi\n");
    const std::string reste = tmp + "/premiers-4000001-CCCCCC";
    ASSERT_EQ(mkdir(reste.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((reste + "/mnt").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((reste + "/a").c_str(), 0700), 0);
    ecrire(reste + "/a/relations", "x");
    ASSERT_EQ(symlink(ailleurs.c_str(), (reste + "/lien").c_str()), 0);
    if (mount(ailleurs.c_str(), (reste + "/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "pas de montage possible ici";
    struct Demontage {
        std::string d;
        ~Demontage() { umount2(d.c_str(), MNT_DETACH); }
    } demontage{reste + "/mnt"};
    Options o;
    o.environnement = {"TMPDIR=" + tmp};
    Resultat r = lancer(reponses({kN51}), o);
    EXPECT_EQ(r.sortie, attendu({kLigne51}));
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(lire(ailleurs + "/precieux"), "a garder\n");
    EXPECT_EQ(lire(ailleurs + "/sous/aussi"), "a garder aussi\n");
    // The folder's own entries are gone; the mount point stays, with what
    // it shows.
    struct stat st;
    EXPECT_NE(lstat((reste + "/a").c_str(), &st), 0);
    EXPECT_NE(lstat((reste + "/lien").c_str(), &st), 0);
    EXPECT_EQ(lire(reste + "/mnt/precieux"), "a garder\n");
}

TEST(Lanceur, UneLimiteDeTachesNArretePasLaRechercheSurUneGrandeListe) {
    if (!groupe_processus_possible()) GTEST_SKIP() << "pas de groupe de controle des processus ici";
    // A list of 2,000,000 primes: the search between two bounds looks up the
    // prime of the list's last rank, which a library found on threads of
    // its own that the group refused (an abort). Under 1, 2 and 4 tasks the
    // answers and the files are those of a run without limit.
    const std::string liste = liste_de(2000000);
    for (const char* e : {"4 2 100 1000 1 0 0", "4 3 100 1000 1 0 0"}) {
        Options o;
        o.liste = liste;
        o.compte = "2000000";
        Resultat libre = lancer(e, o);
        ASSERT_EQ(libre.statut, 1) << libre.erreur;
        EXPECT_EQ(libre.erreur, "");
        for (long taches : {1, 2, 4}) {
            SCOPED_TRACE(std::string(e) + " en " + std::to_string(taches) + " taches");
            o.cgroupe_processus = taches;
            o.delai_max = 60;
            Resultat r = lancer(e, o);
            EXPECT_EQ(r.statut, 1);
            EXPECT_EQ(r.erreur, libre.erreur);
            EXPECT_EQ(r.sortie, libre.sortie);
            EXPECT_TRUE(r.liste == liste) << "liste changee";
            EXPECT_EQ(r.compte, "2000000");
        }
    }
}

namespace {
// The product of two primes of 30 digits (60 digits): FLINT's sieve, where
// the child has a folder for its relations, is the way expected to win.
const ZZ kP30a = NTL::NextPrime(NTL::power(ZZ(10), 29) * 3), kP30b = NTL::NextPrime(NTL::power(ZZ(10), 29) * 7);
const std::string kN60 = dec(kP30a * kP30b);
const std::string kLigne60 = kN60 + " =  (" + dec(kP30a) + ") X (" + dec(kP30b) + ")";
}  // namespace

TEST(Lanceur, UneLimiteDeTailleDeFichierLaisseLaFactorisationAUneAutreVoie) {
    // Under a file-size limit the relations of FLINT's sieve cannot be
    // written (a write refused, which it does not check): the factors come
    // from the ways that need no file, the answer that of a run without it.
    Resultat libre = lancer(reponses({kN60}));
    ASSERT_EQ(libre.sortie, attendu({kLigne60}));
    for (long limite : {1024L}) {
        SCOPED_TRACE(limite);
        Options o;
        o.limite_fichier = limite;
        o.delai_max = 90;
        Resultat r = lancer(reponses({kN60}), o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.sortie, libre.sortie);
        EXPECT_EQ(r.erreur, libre.erreur);
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_EQ(r.compte, "2");
    }
}

TEST(Lanceur, LAvisDUnEnfantTueDitCeQuiLATue) {
    // The factoring child killed from outside while it works: the request
    // ends on a notice that names the signal, the files as they were, and
    // the next answers are taken.
    const std::string tmp = dossier_temporaire();
    Options o;
    o.environnement = {"TMPDIR=" + tmp};
    o.delai_max = 90;
    bool tue = false;
    o.quand = [&](const std::string&, const std::string&) { return !restes(tmp).empty(); };
    o.agir = [&](const std::string&) {
        // The child works in its folder: the process whose working folder
        // it is.
        const std::string sien = tmp + "/" + restes(tmp)[0];
        for (int t = 0; t < 2000 && !tue; ++t) {
            if (DIR* p = opendir("/proc")) {
                while (dirent* e = readdir(p)) {
                    char lien[4096];
                    std::string cwd = std::string("/proc/") + e->d_name + "/cwd";
                    ssize_t n = readlink(cwd.c_str(), lien, sizeof lien);
                    if (n > 0 && std::string(lien, static_cast<std::size_t>(n)) == sien) {
                        tue = kill(static_cast<pid_t>(std::atol(e->d_name)), SIGKILL) == 0;
                        break;
                    }
                }
                closedir(p);
            }
            if (!tue) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Resultat r = lancer(reponses({kN60, kN51}), o);
    ASSERT_TRUE(tue);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, menu() + kBandeau + kN + kEncore + kN + " \n \n \t " + kLigne51 + kEncore + menu());
    EXPECT_EQ(r.erreur,
              "Attention : la division par la table ne peut aboutir avec certitude dans la memoire disponible et la "
              "factorisation directe n'a pu se faire (processus de calcul arrete par le signal SIGKILL, tue par un "
              "autre programme ou faute de memoire) : demande abandonnee, table non etendue.\n" +
                  kAvisDirect);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Lanceur, FauteDeDescripteursLesFichiersRestentCommeIlsEtaient) {
    // A run holds the folder's lock, the list and the count file at once:
    // with fewer than six descriptors in all, each request stops on one
    // notice, and a list of 100,000 primes is neither cut nor rewritten, a
    // fresh folder left without files. From six on, every feature answers
    // as without a limit.
    const std::string liste = liste_de(100000);
    const std::string avis =
        "Attention : plus assez de descripteurs de fichiers (limite des fichiers ouverts) pour ./liste2.txt et "
        "./NN2.txt : demande abandonnee, fichiers inchanges.\n";
    struct Cas {
        const char* entree;
        bool avec_liste;
    };
    for (const Cas& c : {Cas{"2 =150000 0 0", true}, Cas{"2 10 0 0", true}, Cas{"1 360 0 0", true},
                         Cas{"3 1 100000 1 0", true}, Cas{"4 2 100 1000 1 0 0", true}, Cas{"2 =150000 0 0", false}}) {
        Options o;
        if (c.avec_liste) {
            o.liste = liste;
            o.compte = "100000";
        }
        Resultat libre = lancer(c.entree, o);
        ASSERT_EQ(libre.statut, 1);
        for (long n : {4L, 5L, 6L, 7L, 8L}) {
            SCOPED_TRACE(std::string(c.entree) + (c.avec_liste ? "" : " sans fichiers") + " avec " +
                         std::to_string(n) + " descripteurs");
            o.limite_descripteurs = n;
            Resultat r = lancer(c.entree, o);
            EXPECT_EQ(r.statut, 1);
            if (n < 6) {
                EXPECT_EQ(r.erreur, avis);
                EXPECT_TRUE(r.liste == o.liste) << "liste changee";
                EXPECT_EQ(r.compte, o.compte);
            } else {
                EXPECT_EQ(r.sortie, libre.sortie);
                EXPECT_EQ(r.erreur, libre.erreur);
                EXPECT_TRUE(r.liste == libre.liste) << "liste differente";
                EXPECT_EQ(r.compte, libre.compte);
            }
        }
    }
}
