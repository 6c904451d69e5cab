// The two files under a hostile world, through the built program: closed
// descriptors, paths that are not files, full disks, kills at any moment, two
// instances in one folder, a paused reader. The files must always agree.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <regex>
#include <thread>

#include "commun.h"

using namespace essai;
using namespace essai::coherence;

namespace {

// A file of /proc, whose size stat does not tell.
std::string lire_proc(const char* chemin) {
    std::ifstream f(chemin);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// The number in "..., N nombres premiers gardes" of the last notice.
long gardes(const std::string& erreur) {
    std::smatch m;
    std::string e = erreur;
    long n = -1;
    static const std::regex r("([0-9]+) nombres premiers gardes");
    for (std::sregex_iterator it(e.begin(), e.end(), r), fin; it != fin; ++it) n = std::stol((*it)[1]);
    return n;
}

// True once some process waits for the lock on chemin, the working folder
// (a "->" line of /proc/locks names its inode), within the given seconds.
bool attend_le_verrou(const std::string& chemin, double secondes) {
    struct stat st;
    if (::stat(chemin.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (double t = 0; t < secondes; t += 0.01) {
        std::istringstream verrous(lire_proc("/proc/locks"));
        for (std::string l; std::getline(verrous, l);)
            if (l.find("->") != std::string::npos && l.find(inode) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// A run towards cible, held in steps, sent signal once a count other than the
// start's is on the disk; vu is the first such count.
struct Reprise {
    Resultat r;
    long cible = 0;
    long vu = -1;
};

// The program writes no checkpoint when its end is near, so that a fast
// machine can end a run before any: the first count seen is then the
// final one, and the run is made again towards a target twice as far, until
// a count short of the target is seen. The deadline turns a program that
// never writes one into a failure rather than a hang.
Reprise au_point_de_reprise(long cible, int signal) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        Reprise p;
        p.cible = cible;
        Options o;
        o.signal = signal;
        o.pas_a_pas = true;
        // The input held open: a run that outpaced the test waits at its
        // next question instead of ending.
        o.garder_entree = true;
        o.quand = [&](const std::string& d, const std::string&) {
            auto c = lire(d + "/NN2.txt");
            if (!c || *c == "2" || c->empty()) return false;
            p.vu = std::stol(*c);
            return true;
        };
        p.r = lancer("2\n=" + std::to_string(cible) + "\n", o);
        if (p.vu != cible || std::chrono::steady_clock::now() > limite) return p;
        std::error_code e;
        std::filesystem::remove_all(p.r.dossier, e);
        cible *= 2;
    }
}

}  // namespace

TEST(FichiersSains, DescripteursFermesAuDepart) {
    // With standard output or error closed, the first files opened would take
    // descriptor 1 or 2 and the screen's text would go into them; with
    // standard input closed, the list would be read as the answers.
    for (int quel : {0, 1, 2}) {
        SCOPED_TRACE(quel);
        Options o;
        o.liste = liste_de(1000);
        o.compte = "1000";
        o.sans_entree = quel == 0;
        o.sans_sortie = quel == 1;
        o.sans_erreur = quel == 2;
        Resultat r = lancer("2\n=1010\n0\n0\n", o);
        EXPECT_EQ(r.statut, 1);
        if (quel == 0) {
            // No answer at all: the menu, and the files as they were.
            EXPECT_EQ(r.sortie, menu());
            EXPECT_EQ(r.erreur, "");
            EXPECT_EQ(fichiers_coherents(r), 1000);
        } else {
            EXPECT_EQ(fichiers_coherents(r), 1010);
        }
        if (quel == 2) {
            EXPECT_NE(r.sortie.find(entree_rang(1010)), std::string::npos);
        }
    }
}

TEST(FichiersSains, CheminQuiNestPasUnFichier) {
    struct Cas {
        const char* quoi;
        std::function<void(const std::string&)> faire;
    };
    const Cas cas[] = {
        {"NN2.txt un tube", [](const std::string& d) { mkfifo((d + "/NN2.txt").c_str(), 0644); }},
        {"liste2.txt un tube", [](const std::string& d) { mkfifo((d + "/liste2.txt").c_str(), 0644); }},
        {"liste2.txt un dossier", [](const std::string& d) { mkdir((d + "/liste2.txt").c_str(), 0755); }},
        {"NN2.txt un lien vers /dev/zero",
         [](const std::string& d) { (void)!symlink("/dev/zero", (d + "/NN2.txt").c_str()); }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        std::string d = dossier_temporaire();
        ecrire(d + "/liste2.txt", liste_de(20));
        ecrire(d + "/NN2.txt", "20");
        std::string nom = std::string(c.quoi).substr(0, std::string(c.quoi).find(' '));
        std::remove((d + "/" + nom).c_str());
        c.faire(d);
        Options o;
        o.dossier = d;
        o.delai_max = 20;
        Resultat r = lancer("2\n=30\n0\n0\n", o);
        EXPECT_NE(r.statut, 0);
        EXPECT_NE(r.statut, 1);
        EXPECT_LT(r.statut, 128);  // ended by itself, not killed
        EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
        EXPECT_EQ(r.sortie, "");
        struct stat st;
        ASSERT_EQ(lstat((d + "/" + nom).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        std::string autre = nom == "NN2.txt" ? "liste2.txt" : "NN2.txt";
        EXPECT_EQ(lire(d + "/" + autre), autre == "NN2.txt" ? std::optional<std::string>("20") : liste_de(20));
    }
}

TEST(FichiersSains, UnPeripheriqueALaPlaceDuCompteEnCoursDeCalcul) {
    // /dev/null mounted over NN2.txt while the primes are sieved in blocks on
    // every core: the next checkpoint, or else the close out, cannot replace
    // the count and finds a device in its place. The program ends by itself,
    // its workers stopped first, with its one notice, the count as the last
    // checkpoint wrote it and the list holding whole entries only.
    std::string d = dossier_temporaire();
    std::string nn = d + "/NN2.txt";
    bool monte = false;
    Options o;
    o.dossier = d;
    o.pas_a_pas = true;
    o.geler_pendant_agir = true;
    o.quand = [](const std::string& dd, const std::string&) {
        auto c = lire(dd + "/NN2.txt");
        return c && *c != "2" && !c->empty();
    };
    o.agir = [&](const std::string&) { monte = mount("/dev/null", nn.c_str(), nullptr, MS_BIND, nullptr) == 0; };
    Resultat r = lancer("2\n=50000000\n0\n0\n", o);
    if (monte) umount2(nn.c_str(), MNT_DETACH);
    if (!monte) GTEST_SKIP() << "pas de montage ici";
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreur, "Attention : fichier ./NN2.txt qui n'est pas un fichier ordinaire, fin du programme.\n");
    auto liste = lire(d + "/liste2.txt");
    auto c = lire(nn);
    ASSERT_TRUE(liste && c);
    long n = static_cast<long>(std::count(liste->begin(), liste->end(), ' '));
    EXPECT_GE(n, std::stol(*c));
    EXPECT_EQ(liste->substr(0, liste_de(1000).size()), liste_de(1000));
    // Whole entries: the last one is a number, a blank behind it.
    ASSERT_EQ(liste->back(), ' ');
    std::size_t avant = liste->rfind(' ', liste->size() - 2);
    ASSERT_NE(avant, std::string::npos);
    std::string dernier = liste->substr(avant + 1, liste->size() - avant - 2);
    EXPECT_GE(dernier.size(), 8u);
    EXPECT_EQ(dernier.find_first_not_of("0123456789"), std::string::npos) << dernier;
}

TEST(FichiersSains, DossierDejaPlein) {
    Tmpfs t(1 << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    remplir_disque(t.dossier);
    Options o;
    o.dossier = t.dossier;
    Resultat r = lancer("2\n=12\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(" \n \n \t 12 eme nombre premier :    [ 12 : 37 ] "), std::string::npos);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    // Nothing could be written, and the notice does not say otherwise.
    EXPECT_EQ(r.erreur.find("gardes"), std::string::npos) << r.erreur;
    EXPECT_FALSE(r.liste.has_value() && !r.liste->empty() && !r.compte.has_value());
    if (r.liste || r.compte) {
        EXPECT_EQ(fichiers_coherents(r), 2);
    }
}

TEST(FichiersSains, DisquePleinEnCoursDeRoute) {
    // The request fits in the free space when it starts; the program is
    // held still while the disk is filled beside it.
    Tmpfs t(200 << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    Options o;
    o.dossier = t.dossier;
    o.pas_a_pas = true;
    o.quand = [](const std::string& d, const std::string&) {
        struct stat st;
        return ::stat((d + "/liste2.txt").c_str(), &st) == 0 && st.st_size > (2 << 20);
    };
    o.agir = [](const std::string& d) { remplir_disque(d); };
    o.geler_pendant_agir = true;
    Resultat r = lancer("2\n=12000000\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_GE(compte(r.erreur, "Attention : "), 1) << r.erreur;
    long n = fichiers_coherents(r);
    EXPECT_GT(n, 100000);
    // What the notice says is kept is what the files hold.
    EXPECT_EQ(gardes(r.erreur), n) << r.erreur;

    // With room again the next run goes on from there.
    std::remove((t.dossier + "/remplissage").c_str());
    Options suite;
    suite.dossier = t.dossier;
    Resultat s = lancer("2\n=" + std::to_string(n + 10) + "\n0\n0\n", suite);
    EXPECT_NE(s.sortie.find(entree_rang(n + 10)), std::string::npos);
    EXPECT_EQ(fichiers_coherents(s), n + 10);
}

TEST(FichiersSains, UneDemandeQuiNeTientPasSurLeDisque) {
    // A request memory can hold is answered even where its list cannot be
    // kept whole on the disk: the files keep what fits, less the reserve,
    // and agree; one notice says how many primes they keep.
    struct Cas {
        const char* quoi;
        long disque;
        std::optional<std::string> liste, compte;  // before the run
        bool plein;                                 // the disk filled first
        std::string reponses, attendu;
    };
    const std::string n5 = "1000000016000000063";  // 1000000007 x 1000000009
    const std::string carre = "9999997800000121";   // the square of the prime of rank 5761455
    const Cas cas[] = {
        {"le rang 2000000 sur 4 Mo", 4 << 20, {}, {}, false, "2\n=2000000\n0\n0\n", entree_rang(2000000)},
        {"le rang 6000 sur un disque plein, 5000 gardes", 1 << 20, liste_de(5000), "5000", true,
         "2\n=6000\n0\n0\n", entree_rang(6000)},
        // Divisions whose list the disk could not hold take the libraries'
        // way: the same result line, the table not extended.
        {"un produit de deux premiers voisins de 10^9 sur 64 Mo", 64 << 20, {}, {}, false, "1\n" + n5 + "\n0\n0\n",
         " \n \n \t " + n5 + " =  (1000000007) X (1000000009)"},
        {"le carre d'un premier voisin de 10^8 sur 8 Mo", 8 << 20, {}, {}, false, "1\n" + carre + "\n0\n0\n",
         " \n \n \t " + carre + " =  (99999989)^2"},
        {"199 chiffres 1 sur 8 Mo", 8 << 20, {}, {}, false, "1\n" + std::string(199, '1') + "\n0\n0\n",
         " \n \n \t " + std::string(199, '1') + " =  (797) X (29453) X (2253079) X "},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Tmpfs t(c.disque);
        if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
        if (c.liste) ecrire(t.dossier + "/liste2.txt", *c.liste);
        if (c.compte) ecrire(t.dossier + "/NN2.txt", *c.compte);
        if (c.plein) remplir_disque(t.dossier);
        Options o;
        o.dossier = t.dossier;
        Resultat r = lancer(c.reponses, o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_NE(r.sortie.find(c.attendu), std::string::npos);
        EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
        long n = fichiers_coherents(r);
        if (c.reponses[0] == '2') {
            EXPECT_NE(r.erreur.find("place insuffisante sur le disque"), std::string::npos) << r.erreur;
            EXPECT_EQ(gardes(r.erreur), n) << r.erreur;
            if (c.plein) EXPECT_EQ(n, 5000);
            else EXPECT_GT(n, 100000);
            // Within the free space less the reserve (a 32nd of the disk).
            EXPECT_LE(static_cast<long>(r.liste->size()), c.disque - c.disque / 32);
        } else {
            EXPECT_EQ(n, 2);
        }
    }
}

TEST(FichiersSains, LaTableAuDelaDesFichiersResteJuste) {
    // The disk keeps part of the list; the table holds the rest. Every later
    // request of the run, then the next run with room again, stays right and
    // leaves the files agreeing.
    Tmpfs t(4 << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    Options o;
    o.dossier = t.dossier;
    Resultat r = lancer("2\n=1000000\n=1000010\n0\n1\n15485867\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(entree_rang(1000000)), std::string::npos);
    EXPECT_NE(r.sortie.find(entree_rang(1000010)), std::string::npos);
    EXPECT_NE(r.sortie.find("15485867  est un nombre premier. "), std::string::npos);
    long n = fichiers_coherents(r);
    EXPECT_GT(n, 100000);
    EXPECT_LT(n, 1000000);
    EXPECT_EQ(gardes(r.erreur), n) << r.erreur;

    Tmpfs grand(64 << 20);
    if (grand.dossier.empty()) return;
    ecrire(grand.dossier + "/liste2.txt", *r.liste);
    ecrire(grand.dossier + "/NN2.txt", *r.compte);
    Options suite;
    suite.dossier = grand.dossier;
    Resultat s = lancer("2\n=1000010\n0\n0\n", suite);
    EXPECT_EQ(s.erreur, "");
    EXPECT_NE(s.sortie.find(entree_rang(1000010)), std::string::npos);
    EXPECT_EQ(fichiers_coherents(s), 1000010);
}

TEST(FichiersSains, LaMemoireDuGroupeDeControleCompte) {
    if (cgroupe_memoire(1L << 30).empty()) GTEST_SKIP() << "pas de groupe de controle de la memoire ici";
    // 160 MB of table in a group of 128 MB: refused with the notice, not
    // killed by the system.
    Options o;
    o.cgroupe_memoire = 128L << 20;
    Resultat r = lancer("2\n=20000000\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(FichiersSains, TueSansPrevenirGardeLesPointsDeReprise) {
    // Killed once the count has been written during the work, the run then
    // short of its end: the count says entries that are all on the disk.
    Reprise p = au_point_de_reprise(50000000, SIGKILL);
    const Resultat& tue = p.r;
    ASSERT_EQ(tue.statut, 128 + SIGKILL);
    ASSERT_TRUE(tue.compte && tue.liste);
    long n = std::stol(*tue.compte);
    EXPECT_EQ(n, p.vu);
    EXPECT_GT(n, 2);
    ASSERT_LT(n, p.cible) << "no checkpoint before the end of the run";
    EXPECT_EQ(tue.liste->substr(0, liste_de(n).size()), liste_de(n));

    Options suite;
    suite.dossier = tue.dossier;
    Resultat r = lancer("2\n=" + std::to_string(n + 5) + "\n0\n0\n", suite);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(entree_rang(n + 5)), std::string::npos);
    EXPECT_EQ(fichiers_coherents(r), n + 5);
}

TEST(FichiersSains, SigtermApresUnPointDeRepriseLaisseDesFichiersDAccord) {
    // SIGTERM once a checkpoint has been written, the run short of its end
    // and the next checkpoint often reaching the disk: the program ends
    // with the count saying exactly the entries of the list, all of them the
    // first primes, at least those the checkpoint had counted.
    Reprise p = au_point_de_reprise(20000000, SIGTERM);
    EXPECT_EQ(p.r.statut, 128 + SIGTERM);
    EXPECT_GT(p.vu, 2);
    ASSERT_LT(p.vu, p.cible) << "no checkpoint before the end of the run";
    long n = fichiers_coherents(p.r);
    EXPECT_GE(n, p.vu);
    EXPECT_LT(n, p.cible);
}

TEST(FichiersSains, DeuxInstancesDansUnDossier) {
    // B starts while A lists two million primes: B waits for A's run, says
    // so once, then takes up what A appended and goes on from there. A is held still, lock in hand,
    // until B is seen waiting for it. Each ends at the end of its answers,
    // at a prompt: one engine run each.
    std::string d = dossier_temporaire();
    Resultat b;
    std::thread tb;
    bool vu_attendre = false;
    Options oa;
    oa.dossier = d;
    oa.quand = [](const std::string&, const std::string& s) { return s.size() > (1u << 20); };
    oa.geler_pendant_agir = true;
    oa.agir = [&](const std::string&) {
        tb = std::thread([&] {
            Options ob;
            ob.dossier = d;
            b = lancer("2\n=2000100\n", ob);
        });
        vu_attendre = attend_le_verrou(d, 60);
    };
    Resultat a = lancer("2\n2000000\n", oa);
    ASSERT_TRUE(tb.joinable());
    tb.join();
    EXPECT_TRUE(vu_attendre);
    EXPECT_EQ(a.statut, 1);
    EXPECT_EQ(b.statut, 1);
    EXPECT_EQ(a.erreur, "");
    EXPECT_EQ(compte(b.erreur, "Attention : "), 1) << b.erreur;
    EXPECT_NE(b.erreur.find("attente"), std::string::npos) << b.erreur;
    EXPECT_NE(a.sortie.find(entree_rang(2000002)), std::string::npos);
    EXPECT_NE(b.sortie.find(entree_rang(2000100)), std::string::npos);
    EXPECT_EQ(fichiers_coherents(lire(d + "/liste2.txt"), lire(d + "/NN2.txt")), 2000100);
}

TEST(FichiersSains, UneCreationAttendLeRunDUnAutre) {
    // NN2.txt deleted while A computes three million primes (A held still,
    // the lock in hand): B, started then, finds a file missing. It makes
    // none until A's run is over, and then finds both, A's primes counted.
    // Made during A's run, A would go on appending to a file no longer there
    // and write its count beside B's list.
    std::string d = dossier_temporaire();
    Resultat b;
    std::thread tb;
    bool vu_attendre = false;
    // A goes in steps, held still between them, so that it is caught in its
    // run however fast the machine is; its count, not yet that of the
    // request, says so.
    Options oa;
    oa.dossier = d;
    oa.pas_a_pas = true;
    oa.quand = [](const std::string& ici, const std::string&) {
        struct stat st;
        return ::stat((ici + "/liste2.txt").c_str(), &st) == 0 && st.st_size > (1 << 20);
    };
    oa.geler_pendant_agir = true;
    bool en_plein_run = false;
    oa.agir = [&](const std::string&) {
        auto c = lire(d + "/NN2.txt");
        en_plein_run = c && !c->empty() && std::stol(*c) < 3000000;
        std::remove((d + "/NN2.txt").c_str());
        tb = std::thread([&] {
            Options ob;
            ob.dossier = d;
            b = lancer("2\n=100\n0\n0\n", ob);
        });
        vu_attendre = attend_le_verrou(d, 10);
    };
    Resultat a = lancer("2\n=3000000\n0\n0\n", oa);
    ASSERT_TRUE(tb.joinable());
    tb.join();
    EXPECT_TRUE(en_plein_run);
    EXPECT_TRUE(vu_attendre);
    EXPECT_EQ(a.statut, 1);
    EXPECT_EQ(b.statut, 1);
    EXPECT_NE(a.sortie.find(entree_rang(3000000)), std::string::npos);
    EXPECT_NE(b.sortie.find(entree_rang(100)), std::string::npos);
    // A takes the lock for each of its runs, so B may meet it again at its
    // own run after its start: each wait is said, and nothing else.
    int avis = compte(b.erreur, "Attention : ");
    EXPECT_GE(avis, 1) << b.erreur;
    EXPECT_EQ(compte(b.erreur,
                     "Attention : fichier ./liste2.txt utilise par un autre programme, attente de la fin de sa demande "
                     "en cours.\n"),
              avis)
        << b.erreur;
    EXPECT_EQ(fichiers_coherents(lire(d + "/liste2.txt"), lire(d + "/NN2.txt")), 3000000);
}

TEST(FichiersSains, AucunVerrouPendantUneQuestion) {
    // A waits at "Nouvelle valeur de N ?": B works in the same folder at once.
    std::string d = dossier_temporaire();
    std::atomic<bool> b_fini{false}, a_demande{false};
    Resultat a;
    std::thread ta([&] {
        Options oa;
        oa.dossier = d;
        oa.garder_entree = true;
        oa.signal = SIGTERM;
        oa.quand = [&](const std::string&, const std::string& s) {
            // The question is written once the run is closed, before the wait.
            if (s.ends_with("Nouvelle valeur de N ? Oui [1] , Non [0] : ")) a_demande = true;
            return b_fini.load();
        };
        a = lancer("1\n1000003\n", oa);
    });
    for (int k = 0; k < 12000 && !a_demande; ++k) usleep(10000);
    EXPECT_TRUE(a_demande);
    Options ob;
    ob.dossier = d;
    ob.delai_max = 20;
    Resultat b = lancer("2\n=200\n0\n0\n", ob);
    b_fini = true;
    ta.join();
    EXPECT_EQ(b.statut, 1);
    EXPECT_EQ(b.erreur, "");
    EXPECT_NE(b.sortie.find(entree_rang(200)), std::string::npos);
    EXPECT_EQ(a.statut, 143);
    EXPECT_NE(a.sortie.find("1000003  est un nombre premier. "), std::string::npos);
    EXPECT_EQ(fichiers_coherents(lire(d + "/liste2.txt"), lire(d + "/NN2.txt")), 200);
}

TEST(FichiersSains, SigtermPendantUneEcritureBloquee) {
    // Nobody reads the output (a paused terminal): the listing's write waits,
    // its entries formatted on other threads, any of which may take the
    // signal. SIGTERM or SIGHUP must still end the program, with its status
    // and the files in agreement.
    struct Cas {
        int signal, statut;
    };
    for (Cas c : {Cas{SIGTERM, 143}, Cas{SIGHUP, 129}}) {
        SCOPED_TRACE(c.signal);
        Options o;
        o.bloquer_sortie = true;
        o.signal = c.signal;
        o.delai_max = 30;
        o.quand = [](const std::string& d, const std::string&) { return lire(d + "/NN2.txt") == "500002"; };
        Resultat r = lancer("2\n500000\n0\n0\n", o);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(fichiers_coherents(r), 500002);
    }
}

TEST(FichiersSains, UneListeEnMemoireCompteDansLaMemoireDuGroupe) {
    if (cgroupe_memoire(1L << 30).empty()) GTEST_SKIP() << "pas de groupe de controle de la memoire ici";
    // The folder on a tmpfs: the list's pages are charged to the memory
    // group as the table is. The table and the list together outgrow the
    // group; each stops on its notice where the memory it may take ends,
    // and the system does not kill the program. The files agree.
    struct Cas {
        long groupe;
        const char* entree;
    };
    for (const Cas& c : {Cas{150L << 20, "2 =10000000 0 0"}, Cas{350L << 20, "2 =30000000 0 0"}}) {
        SCOPED_TRACE(c.entree);
        Tmpfs t(1L << 30);
        if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
        Options o;
        o.dossier = t.dossier;
        o.cgroupe_memoire = c.groupe;
        o.delai_max = 90;
        Resultat r = lancer(c.entree, o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_GE(compte(r.erreur, "Attention : "), 1) << r.erreur;
        EXPECT_EQ(compte(r.erreur, "Attention : "), compte(r.erreur, "\n")) << r.erreur;
        long n = coherence::fichiers_coherents(r);
        EXPECT_GT(n, 2);
    }
}
