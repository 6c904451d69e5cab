// Faults from outside driven through the built program: killed or interrupted
// runs, damaged files, a full disk, too little memory. After each, the files
// must hold exactly the first primes by rank and every rank shown must be right.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "commun.h"

using namespace essai;

namespace {

long taille(const std::string& chemin) {
    struct stat st;
    return stat(chemin.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The two files agree: the count is a plain number n and the list holds the
// first n primes, one blank after each, nothing else.
long fichiers_coherents(const Resultat& r) {
    EXPECT_TRUE(r.compte && r.liste);
    if (!r.compte || !r.liste) return -1;
    EXPECT_TRUE(std::regex_match(*r.compte, std::regex("[0-9]+"))) << *r.compte;
    long n = std::stol(*r.compte);
    EXPECT_EQ(*r.liste, liste_de(n)) << "compte " << n;
    return n;
}

// Every "[ rank : prime ]" the program wrote names the prime of that rank.
// Returns how many there were.
long rangs_justes(const std::string& sortie) {
    static const std::regex entree(R"(\[ ([0-9]+) : ([0-9]+) \])");
    long n = 0;
    for (std::sregex_iterator it(sortie.begin(), sortie.end(), entree), fin; it != fin; ++it) {
        long rang = std::stol((*it)[1]), p = std::stol((*it)[2]);
        EXPECT_EQ(p, premier_de_rang(rang)) << "rang " << rang;
        ++n;
    }
    return n;
}

// Stops the program once its list file has grown past this many bytes.
std::function<bool(const std::string&, const std::string&)> liste_depasse(long octets) {
    return [octets](const std::string& d, const std::string&) { return taille(d + "/liste2.txt") > octets; };
}

// Asks the ranked listing for far more primes than the run will get to.
const std::string kDemandeLongue = "2\n50000000\n0\n0\n";

}  // namespace

TEST(Pannes, RunTueEnPleinCalculPuisRangsJustes) {
    Options o;
    o.signal = SIGKILL;
    o.pas_a_pas = true;
    o.quand = liste_depasse(1000000);
    Resultat tue = lancer(kDemandeLongue, o);
    ASSERT_EQ(tue.statut, 128 + SIGKILL);
    ASSERT_GT(taille(tue.dossier + "/liste2.txt"), 1000000);

    // The next run starts from what the kill left and asks for ranks beyond
    // every entry the list file may hold.
    long au_dela = static_cast<long>(tue.liste->size()) / 4 + 1000;
    Options suite;
    suite.dossier = tue.dossier;
    Resultat r = lancer("2\n=" + std::to_string(au_dela) + "\n3\n0\n0\n", suite);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find("   [ " + std::to_string(au_dela) + " : " +
                            std::to_string(premier_de_rang(au_dela)) + " ] "),
              std::string::npos);
    EXPECT_GE(rangs_justes(r.sortie), 4);
    EXPECT_EQ(fichiers_coherents(r), au_dela + 3);
}

TEST(Pannes, CtrlCEnPleinCalculGardeLeTravailEtRevientAuMenu) {
    Options o;
    o.signal = SIGINT;
    o.pas_a_pas = true;
    o.quand = liste_depasse(1000000);
    Resultat r = lancer(kDemandeLongue, o);
    EXPECT_EQ(r.statut, 1);  // the next answer, 0, ended the program at the menu
    ASSERT_GE(r.sortie.size(), menu().size() + 1);
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - menu().size() - 1), "\n" + menu());
    EXPECT_GT(fichiers_coherents(r), 100000);
    rangs_justes(r.sortie);
}

TEST(Pannes, SigtermEnPleinCalculFermeLeRunEtSortAvec143) {
    Options o;
    o.signal = SIGTERM;
    o.pas_a_pas = true;
    o.quand = liste_depasse(1000000);
    Resultat r = lancer(kDemandeLongue, o);
    EXPECT_EQ(r.statut, 143);
    EXPECT_GT(fichiers_coherents(r), 100000);
}

TEST(Pannes, SignalPendantUneQuestion) {
    struct Cas {
        int signal;
        int statut;
    };
    for (Cas c : {Cas{SIGINT, 130}, Cas{SIGHUP, 129}, Cas{SIGTERM, 143}}) {
        SCOPED_TRACE(c.signal);
        Options o;
        o.signal = c.signal;
        o.garder_entree = true;
        o.quand = [](const std::string&, const std::string& s) {
            return s.ends_with("[0]  ? : ");
        };
        // The ranked listing of 5 primes, then its prompt waits.
        Resultat r = lancer("2\n5\n", o);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.liste, liste_de(7));
        EXPECT_EQ(r.compte, "7");
        EXPECT_EQ(rangs_justes(r.sortie), 2 + 5 + 2);  // header, entries, banner, status line
    }
}

TEST(Pannes, FichiersAbimesReparesEtReponsesJustes) {
    struct Cas {
        const char* quoi;
        std::string liste, compte;
        long gardes;  // valid primes the repair keeps
    };
    const Cas cas[] = {
        {"un mot au milieu", "2 3 5 7 x 13 17 ", "7", 4},
        {"moins d'entrees que le compte", "2 3 5 7 11 ", "9", 5},
        {"une valeur qui decroit", "2 3 5 7 6 13 ", "6", 4},
        {"des chiffres colles a un mot", "2 3 5 7 11a 13 ", "6", 4},
        {"un compte vide", liste_de(10), "", 10},
        {"un compte qui n'est pas un nombre", liste_de(10), "dix", 10},
        {"un compte negatif", liste_de(10), "-4", 10},
        {"une tete abimee", "2 5 7 ", "3", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options o;
        o.liste = c.liste;
        o.compte = c.compte;
        Resultat r = lancer("2\n=12\n0\n0\n", o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_NE(r.sortie.find(" \n \n \t 12 eme nombre premier :    [ 12 : 37 ] "), std::string::npos);
        rangs_justes(r.sortie);
        EXPECT_EQ(fichiers_coherents(r), 12);
        EXPECT_NE(r.erreur.find("Attention"), std::string::npos) << r.erreur;
        EXPECT_NE(r.erreur.find(std::to_string(c.gardes)), std::string::npos) << r.erreur;
    }
}

TEST(Pannes, FichierSainAuxBlancsVariesJamaisReecrit) {
    lue_sans_reecriture("2\n3\t5  7\r\n11\n\n13\n", "6", "2\n=6\n0\n0\n", "[ 6 : 13 ]");
}

TEST(Pannes, DisquePleinPendantLesAjouts) {
    Options o;
    o.limite_fichier = 20000;
    Resultat r = lancer("2\n10000\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    // The answer is whole and right although the list file could not take it.
    EXPECT_EQ(rangs_justes(r.sortie), 1 + 2 + 10000 + 1);  // banner, header, entries, status
    EXPECT_NE(r.sortie.find("[ 10002 : " + std::to_string(premier_de_rang(10002)) + " ]"),
              std::string::npos);
    long n = fichiers_coherents(r);
    EXPECT_GT(n, 1000);
    EXPECT_LT(n, 10002);
    EXPECT_LE(static_cast<long>(r.liste->size()), 20000);
    EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;

    // Once there is room again the list goes on from the right rank.
    Options suite;
    suite.dossier = r.dossier;
    Resultat s = lancer("2\n=10010\n0\n0\n", suite);
    EXPECT_EQ(s.statut, 1);
    rangs_justes(s.sortie);
    EXPECT_EQ(fichiers_coherents(s), 10010);
}

TEST(Pannes, UneTableTropGrandePourLaMemoireEstAbandonnee) {
    Options o;
    o.limite_memoire = 256L << 20;
    Resultat r = lancer("2\n=20000000000\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - menu().size()), menu());
    EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Pannes, SansLimiteLaMemoireDisponibleDecideAussi) {
    // 8 bytes per prime: no machine running these tests has 160 GB to give.
    Resultat r = lancer("2\n=20000000000\n0\n");
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
}

TEST(Pannes, SousUneLimiteSerreeLeProgrammeDemarre) {
    // An address space that leaves less than the reserve the table keeps for
    // the rest: the program starts all the same, answers what its first
    // slots hold, and refuses more with the notice.
    Options o;
    o.limite_memoire = 64L << 20;
    o.liste = liste_de(5);
    o.compte = "5";
    Resultat r = lancer("2\n=12\n=100000\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(" \n \n \t 12 eme nombre premier :    [ 12 : 37 ] "), std::string::npos);
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - menu().size()), menu());
    EXPECT_EQ(compte(r.erreur, "Attention : memoire insuffisante"), 1) << r.erreur;
    EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;
    EXPECT_EQ(fichiers_coherents(r), 12);
}

TEST(Pannes, LaMemoireManqueEnCoursDeRoute) {
    // A bound whose rank is not known beforehand: the table grows until the
    // memory runs short; what was computed is kept and counted.
    Options o;
    o.limite_memoire = 120L << 20;
    Resultat r = lancer("2\n-1000000000000\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - menu().size()), menu());
    EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;
    EXPECT_GT(fichiers_coherents(r), 100000);
}

TEST(Pannes, CtrlCPendantUnAffichageLongRevientAuMenu) {
    // The primes are computed and counted first; the listing is cut short.
    Options o;
    o.signal = SIGINT;
    o.quand = [](const std::string&, const std::string& s) { return s.size() > 1000000; };
    Resultat r = lancer("2\n2000000\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    ASSERT_GE(r.sortie.size(), menu().size() + 1);
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - menu().size() - 1), "\n" + menu());
    EXPECT_LT(r.sortie.size(), 20000000u);
    EXPECT_EQ(fichiers_coherents(r), 2000002);
}

TEST(Pannes, UnIntervalleSousLimiteDeMemoireResteJuste) {
    // The listing's sieve needs memory beside the table. Under every limit
    // at which the table alone can be loaded, the listing must still come out
    // right; under the others it is right or abandoned with a notice.
    const std::string bornes = "3\n9999999999999400\n10000000000000000\n1\n0\n";
    const std::string juste = " \n \n \t  Il y a  17  nombres premiers entre ces limites. ";
    Resultat fixe = lancer("2\n=5761456\n0\n0\n");  // every prime up to 10^8 + 7
    ASSERT_EQ(fixe.compte, "5761456");
    for (long mio = 120; mio <= 240; mio += 30) {
        SCOPED_TRACE(mio);
        Options o;
        o.dossier = fixe.dossier;
        o.limite_memoire = mio << 20;
        bool table_tient = lancer("2\n=5761456\n0\n0\n", o).erreur.empty();
        Resultat r = lancer(bornes, o);
        EXPECT_EQ(r.statut, 1);
        if (table_tient) {
            EXPECT_NE(r.sortie.find(juste), std::string::npos);
            EXPECT_EQ(r.erreur, "");
        } else if (!r.erreur.empty()) {
            EXPECT_EQ(compte(r.erreur, "Attention"), 1) << r.erreur;
        } else {
            EXPECT_NE(r.sortie.find(juste), std::string::npos);
        }
        EXPECT_EQ(r.compte, "5761456");
    }
}
