// The program start, the main menu, the explanation screen and the input
// reader's modes, checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "commun.h"
#include "etat.h"

using namespace essai;

TEST(Menu, ExplicationsPuisFin) {
    auto r = lancer("5\n0\n");
    EXPECT_EQ(r.sortie, menu() + golden("explications.txt") + menu());
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreur, "");
}

TEST(Menu, ChoixRefusesRamenentSeulementLInvite) {
    auto r = lancer("6 12 a 05 0");
    EXPECT_EQ(r.sortie, menu() + kInvite + kInvite + kInvite + kInvite);
    EXPECT_EQ(r.statut, 1);
}

TEST(Menu, FinDeLEntreeTermineCommeLeChoixZero) {
    auto r = lancer("");
    EXPECT_EQ(r.sortie, menu());
    EXPECT_EQ(r.statut, 1);
    auto r2 = lancer("7 ");
    EXPECT_EQ(r2.sortie, menu() + kInvite);
    EXPECT_EQ(r2.statut, 1);
}

TEST(Menu, MotTropLongRefuse) {
    // A 200-character word, and one of a megabyte, bring the prompt back.
    auto r = lancer(std::string(200, '5') + " " + std::string(1 << 20, '1') + " 0");
    EXPECT_EQ(r.sortie, menu() + kInvite + kInvite);
    EXPECT_EQ(r.statut, 1);
}

TEST(Demarrage, SansFichiers) {
    auto r = lancer("0");
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_EQ(r.sortie, menu());
}

TEST(Demarrage, UnSeulFichierLesRecreeTousLesDeux) {
    Options o;
    o.liste = "2 3 5 7 11 ";
    auto r = lancer("0", o);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    Options o2;
    o2.compte = "5";
    auto r2 = lancer("0", o2);
    EXPECT_EQ(r2.liste, "2 3 ");
    EXPECT_EQ(r2.compte, "2");
}

TEST(Demarrage, DeuxFichiersIntacts) {
    Options o;
    o.liste = "2 3 5 7 11 13 ";
    o.compte = "6";
    auto r = lancer("5 0", o);
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 ");
    EXPECT_EQ(r.compte, "6");
}

// ---------------------------------------------------------------------------
// The reader, driven in this process.

namespace {

struct Cas {
    int mode;
    std::string entree;     // the answers, refused ones first
    int invites;            // prompts written (read attempts)
    long long attendu;      // valeur2 or valeur
    int un = 0;             // mode 7
};

const char* kPrompt = "<?>";

std::string lire_mode(int mode, const std::string& entree) {
    std::strcpy(premiers::message, kPrompt);
    return avec_entree(entree, [&] { premiers::controle(mode, premiers::message); });
}

}  // namespace

TEST(Lecteur, TableDesModes) {
    premiers::np = 2;
    const Cas cas[] = {
        {1, "1", 1, 1}, {1, "10 2 x 0", 4, 0},
        {6, "5", 1, 5}, {6, "6 05 0", 3, 0},
        {8, "6 5", 2, 5},
        {10, "3", 1, 3}, {10, "4 12 z 0", 4, 0},
        {4, "12", 1, 12}, {4, "+12", 1, 12}, {11, "100", 1, 100},
        {4, "0 +0 012 +012 -3 1-2 12a + ++1 1+ 7", 11, 7},
        {11, "9223372036854775807", 1, 9223372036854775807LL},
        {11, "9223372036854775808 99999999999999999999 5", 3, 5},
        {7, "0", 1, 0}, {7, "-25", 1, -25}, {7, "+7", 1, 7},
        {7, "=-25", 1, -25, 1}, {7, "= 7", 2, 7, 1},
        {7, "=* ** -0 +0 05 =5= * 3", 8, 3, 1},
        {7, "-9223372036854775807", 1, -9223372036854775807LL},
        {7, "-9223372036854775808 =9223372036854775808 4", 3, 4, 1},
    };
    for (const auto& c : cas) {
        premiers::un = 0;
        std::string out = lire_mode(c.mode, c.entree);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " answers \"" + c.entree + "\"");
        EXPECT_EQ(out, [&] { std::string s; for (int n = 0; n < c.invites; ++n) s += kPrompt; return s; }());
        long long obtenu = (c.mode == 4 || c.mode == 11 || c.mode == 7) ? premiers::valeur : premiers::valeur2;
        EXPECT_EQ(obtenu, c.attendu);
        if (c.mode == 7) {
            EXPECT_EQ(premiers::un, c.un);
            EXPECT_EQ(premiers::voir, 0);
        }
    }
}

TEST(Lecteur, Mode9GrandsNombres) {
    std::string n60 = "123456789012345678901234567890123456789012345678901234567890";
    lire_mode(9, "0 -5 " + n60);
    EXPECT_EQ(premiers::valeur0, NTL::conv<NTL::ZZ>(n60.c_str()));
    std::string n199 = "9" + std::string(198, '1');
    std::string out = lire_mode(9, n199);
    EXPECT_EQ(out, kPrompt);
    EXPECT_EQ(premiers::valeur0, NTL::conv<NTL::ZZ>(n199.c_str()));
    out = lire_mode(9, n199 + "1 +42");
    EXPECT_EQ(out, std::string(kPrompt) + kPrompt);
    EXPECT_EQ(premiers::valeur0, 42);
}

TEST(Lecteur, EtoileSelonLesPremiersTenus) {
    premiers::np = 2;
    premiers::valeur = 99;
    std::string out = lire_mode(7, "* 8");
    EXPECT_EQ(out, std::string(kPrompt) + kPrompt);
    EXPECT_EQ(premiers::valeur, 8);
    premiers::np = 3;
    out = lire_mode(7, "*");
    EXPECT_EQ(out, kPrompt);
    EXPECT_EQ(premiers::voir, 1);
    EXPECT_EQ(premiers::valeur, 8);
    lire_mode(7, "9");
    EXPECT_EQ(premiers::voir, 0);
}

TEST(Lecteur, FinDeLEntreeTermineLeProgramme) {
    EXPECT_EXIT(lire_mode(4, "0 x"), testing::ExitedWithCode(1), "");
}

TEST(Lecteur, MotsDUneLigneSontLesReponsesSuivantes) {
    // Through a pipe, as at a terminal, what is left on the line answers the
    // next questions.
    std::string out = avec_entree("1 2\n", [] {
        std::strcpy(premiers::message, "a");
        premiers::controle(6, premiers::message);
        EXPECT_EQ(premiers::valeur2, 1);
        std::strcpy(premiers::message, "b");
        premiers::controle(6, premiers::message);
        EXPECT_EQ(premiers::valeur2, 2);
    });
    EXPECT_EQ(out, "ab");
}

TEST(Lecteur, Valtest) {
    EXPECT_EQ(premiers::valtest('7'), 1);
    EXPECT_EQ(premiers::valtest1, 7);
    EXPECT_EQ(premiers::valtest2, 7);
    EXPECT_EQ(premiers::valtest('-'), 1);
    EXPECT_EQ(premiers::valtest1, -1);
    EXPECT_EQ(premiers::valtest('+'), 1);
    EXPECT_EQ(premiers::valtest1, 1);
    EXPECT_EQ(premiers::valtest('='), 0);
    EXPECT_EQ(premiers::valtest1, 0);
    EXPECT_EQ(premiers::valtest2, 0);
}

// ---------------------------------------------------------------------------
// Answers from a regular file and the command line.

// Standard input a regular file of answers is read as a pipe is: the same
// screen, the same two files and the same status, byte for byte, whether
// the answers fill one line or several, with or without a last line end.
TEST(EntreeFichier, CommeParUnTuyau) {
    const char* suites[] = {
        "1\n1315\n0\n0\n",
        "1 15 1 7 0 2 =10 0 3 10 100 0 4 1 2357 0 0 0",
        "2\n5\n*\n1\n4\n0\n0\n0",
        "6\nabc\n1\n0\n",
    };
    for (const char* s : suites) {
        SCOPED_TRACE(s);
        Options f;
        f.entree_fichier = true;
        auto fichier = lancer(s, f);
        auto tuyau = lancer(s);
        EXPECT_EQ(fichier.sortie, tuyau.sortie);
        EXPECT_EQ(fichier.erreur, tuyau.erreur);
        EXPECT_EQ(fichier.liste, tuyau.liste);
        EXPECT_EQ(fichier.compte, tuyau.compte);
        EXPECT_EQ(fichier.statut, tuyau.statut);
        EXPECT_EQ(fichier.statut, 1);
        // Not the menu alone, every answer skipped.
        EXPECT_GT(fichier.sortie.size(), menu().size() + 3 * kInvite.size());
    }
    // The ranked listing's answers all reached it.
    Options f;
    f.entree_fichier = true;
    auto r = lancer("2\n5\n0\n0\n", f);
    EXPECT_NE(r.sortie.find("[ 7 : 17 ]"), std::string::npos);
    EXPECT_EQ(r.compte, "7");
}

// --help and --version answer on standard output with status 0; any other
// argument gets one line on standard error and status 2. Either way nothing
// is read and no file is made.
TEST(Arguments, AideVersionEtRefus) {
    struct Cas {
        std::vector<std::string> arguments;
        int statut;
        std::string debut_sortie;  // what standard output starts with
        bool erreur;               // one line on standard error
    };
    const Cas cas[] = {
        {{"--version"}, 0, "premiers 1.", false},
        {{"--help"}, 0, "Utilisation : premiers", false},
        {{"-h"}, 2, "", true},
        {{"fichier.txt"}, 2, "", true},
        {{""}, 2, "", true},
        {{"--help", "en-trop"}, 2, "", true},
        {{"--version", "--help"}, 2, "", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        Options o;
        o.arguments = c.arguments;
        auto r = lancer("1\n15\n0\n0\n", o);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.sortie.rfind(c.debut_sortie, 0), 0u) << r.sortie;
        if (c.erreur) {
            EXPECT_EQ(r.sortie, "");
            EXPECT_EQ(std::count(r.erreur.begin(), r.erreur.end(), '\n'), 1) << r.erreur;
            EXPECT_EQ(r.erreur.back(), '\n');
            EXPECT_NE(r.erreur.find("argument"), std::string::npos) << r.erreur;
        } else {
            EXPECT_EQ(r.erreur, "");
            EXPECT_EQ(r.sortie.back(), '\n');
        }
        EXPECT_FALSE(r.liste);
        EXPECT_FALSE(r.compte);
    }
    // The help names the two files and the way out.
    Options o;
    o.arguments = {"--help"};
    auto r = lancer("", o);
    for (const char* m : {"./liste2.txt", "./NN2.txt", "Ctrl-C", "Ctrl-D", "Statut"})
        EXPECT_NE(r.sortie.find(m), std::string::npos) << m;
}
