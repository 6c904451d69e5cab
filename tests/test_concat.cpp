// The concatenation analysis driven through the program: its menu, the splits
// of one number, the search between two bounds, and a brute-force cross-check.
#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

#include "commun.h"
#include "concatenation.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;

namespace {

// Whatever the features computed, the files must stay a prefix of the primes
// with its count.
void fichiers_coherents(const Resultat& r) {
    ASSERT_TRUE(r.compte.has_value());
    ASSERT_TRUE(r.liste.has_value());
    EXPECT_EQ(*r.liste, liste_de(std::stol(*r.compte)));
}

bool est_premier(long n) {
    if (n < 2) return false;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

std::vector<Split> splits_de(long n) {
    return coupes(std::to_string(n), [](const std::string& piece) { return est_premier(std::stol(piece)); });
}

}  // namespace

TEST(MenuConcat, ChoixRefusesPuisRetour) {
    auto r = lancer("4 4 12 a 0 0");
    EXPECT_EQ(r.sortie, menu() + kConcat + kInvite + kInvite + kInvite + menu());
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(ConcatN, TableDeNombres) {
    struct Cas {
        std::string n;
        std::vector<Split> splits;
    };
    const std::vector<Cas> cas = {
        {"2357", {{"2", "3", "5", "7"}, {"23", "5", "7"}, {"2357"}}},
        {"2237", {{"2", "2", "3", "7"}, {"2", "2", "37"}, {"2", "23", "7"}, {"223", "7"}, {"2237"}}},
        {"3137",
         {{"3", "13", "7"}, {"3", "137"}, {"31", "3", "7"}, {"31", "37"}, {"313", "7"}, {"3137"}}},
        {"373", {{"3", "7", "3"}, {"3", "73"}, {"37", "3"}, {"373"}}},
        {"2", {{"2"}}},
        {"11", {{"11"}}},
        {"203", {{"2", "03"}}},
        {"307", {{"3", "07"}, {"307"}}},
        {"1", {}},
        {"4", {}},
        {"10", {}},
        {"423", {}},
    };
    // All in one run, answering 1 to "Nouvelle valeur" between numbers.
    std::string entree = "4 1";
    std::string attendu = menu() + kConcat;
    for (std::size_t q = 0; q < cas.size(); ++q) {
        entree += " " + cas[q].n + (q + 1 < cas.size() ? " 1" : " 0");
        attendu += kN + resultat(cas[q].n, cas[q].splits) + kNouvelle;
    }
    entree += " 0 0";
    attendu += kConcat + menu();
    auto r = lancer(entree);
    EXPECT_EQ(r.sortie, attendu);
    EXPECT_EQ(r.statut, 1);
    fichiers_coherents(r);
}

TEST(ConcatN, SigneEtZeroRefuse) {
    // "0" and "-5" are refused, "+307" is analysed and written without its sign.
    auto r = lancer("4 1 0 -5 +307 0 0 0");
    EXPECT_EQ(r.sortie, menu() + kConcat + kN + kN + kN + resultat("307", {{"3", "07"}, {"307"}}) +
                            kNouvelle + kConcat + menu());
    EXPECT_EQ(r.statut, 1);
}

TEST(ConcatN, NombreDeLaLongueurMaximale) {
    // 199 digits: "2", 197 zeros, "5". Its only split is 2 and the piece
    // "00...05" of value 5, printed with all its zeros; every longer piece
    // from the leading digit is even or a multiple of 5.
    const std::string zeros(197, '0');
    const std::string n = "2" + zeros + "5";
    // 199 digits beginning with 4: no split, only the first row is scanned.
    const std::string m = "4" + std::string(198, '0');
    auto r = lancer("4 1 " + n + " 1 " + m + " 0 0 0");
    EXPECT_EQ(r.sortie, menu() + kConcat + kN + resultat(n, {{"2", zeros + "5"}}) + kNouvelle + kN +
                            resultat(m, {}) + kNouvelle + kConcat + menu());
    EXPECT_EQ(r.statut, 1);
    fichiers_coherents(r);
}

TEST(Nconcat, Recherches) {
    struct Cas {
        int choix;
        std::string bas, haut;
        bool liste;
        std::string entrees;
        int total;
    };
    const std::vector<Cas> cas = {
        {2, "1", "30", true,
         "2[1]  3[1]  5[1]  7[1]  11[1]  13[1]  17[1]  19[1]  22[1]  23[2]  25[1]  27[1]  29[1]  ", 13},
        {2, "1", "30", false, "", 13},
        {3, "1", "100", true, "23[2]  37[2]  53[2]  73[2]  ", 4},
        {3, "1", "100", false, "", 4},
        {2, "419", "423", true, "419[1]  421[1]  ", 2},
        {2, "203", "203", true, "203[1]  ", 1},
        {3, "307", "307", true, "307[2]  ", 1},
        {3, "300", "310", true, "307[2]  ", 1},
        {2, "23", "23", true, "23[2]  ", 1},
        {3, "23", "23", false, "", 1},
        {2, "44", "46", true, "", 0},
        {3, "24", "28", true, "", 0},
        {3, "11", "11", false, "", 0},
        // From one digit count to the next: the tables are sized by the
        // upper bound and serve the shorter numbers too.
        {2, "95", "103", true, "97[1]  101[1]  103[1]  ", 3},
    };
    for (const auto& c : cas) {
        std::string entree = "4 " + std::to_string(c.choix) + " " + c.bas + " " + c.haut + " " +
                             (c.liste ? "0" : "1") + " 0 0";
        auto r = lancer(entree);
        EXPECT_EQ(r.sortie, menu() + kConcat + kBornes + kMode +
                                recherche(c.choix, c.bas, c.haut, c.liste, c.entrees, c.total) + kConcat +
                                menu())
            << "choix " << c.choix << " de " << c.bas << " a " << c.haut << (c.liste ? " liste" : " effectif");
        EXPECT_EQ(r.statut, 1);
        fichiers_coherents(r);
    }
}

TEST(Nconcat, BornesDansLeDesordreRedemandees) {
    // 50 then 40: both asked again; 10 to 30 then runs, and after it choice 1
    // still works from the same menu.
    auto r = lancer("4 2 50 40 10 30 0 1 23 0 0 0");
    EXPECT_EQ(r.sortie,
              menu() + kConcat + kBornes + kBornes + kMode +
                  recherche(2, "10", "30", true,
                            "11[1]  13[1]  17[1]  19[1]  22[1]  23[2]  25[1]  27[1]  29[1]  ", 9) +
                  kConcat + kN + resultat("23", {{"2", "3"}, {"23"}}) + kNouvelle + kConcat + menu());
    EXPECT_EQ(r.statut, 1);
}

TEST(Nconcat, NombreDeLaLongueurMaximale) {
    const std::string n = "2" + std::string(197, '0') + "5";
    auto r = lancer("4 2 " + n + " " + n + " 0 0 0");
    EXPECT_EQ(r.sortie, menu() + kConcat + kBornes + kMode + recherche(2, n, n, true, n + "[1]  ", 1) +
                            kConcat + menu());
}

TEST(Nconcat, EffectifSeulArreteLEnumeration) {
    // 3137 has six splits. Listed, all are counted; counted only, the search
    // stops at the first split (choice 2) or the second (choice 3), as soon as
    // the number is known to qualify.
    dans_dossier_neuf();
    premiers::initialiser_fichiers();
    premiers::initialiser_table();
    struct Cas {
        int choix, compter, w1;
    };
    for (Cas c : {Cas{2, 0, 6}, Cas{3, 0, 6}, Cas{2, 1, 1}, Cas{3, 1, 2}}) {
        premiers::choix0 = c.choix;
        std::string s = avec_entree("3137 3137 " + std::to_string(c.compter),
                                    [] { premiers::Nconcat(); });
        EXPECT_EQ(s, kBornes + kMode +
                         recherche(c.choix, "3137", "3137", c.compter == 0, "3137[6]  ", 1));
        EXPECT_EQ(premiers::w1, c.w1) << "choix " << c.choix << " compter " << c.compter;
        EXPECT_EQ(premiers::stop2, c.compter);
    }
}

TEST(Nconcat, CtrlCArreteLaRecherche) {
    // A range far too wide to finish; Ctrl-C once the listing is under way
    // brings the main menu back, and the program goes on.
    Options o;
    o.signal = SIGINT;
    o.quand = [](const std::string&, const std::string& s) { return s.size() > 100000; };
    o.delai_max = 20;
    auto r = lancer("4 2 1 1000000000000000 0 0", o);
    const std::string debut = menu() + kConcat + kBornes + kMode +
                              " \n \n \t Entre 1 et 1000000000000000   les  nombres qui convienent sont : 2[1]  ";
    EXPECT_EQ(r.sortie.substr(0, debut.size()), debut);
    const std::string fin = "\n" + menu();
    ASSERT_GT(r.sortie.size(), fin.size());
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - fin.size()), fin);
    EXPECT_EQ(r.statut, 1);
    fichiers_coherents(r);
}

// The program against a brute-force enumeration of all cuts, for every N up
// to kMax: the splits printed one by one, and both searches in both modes.
constexpr long kMax = 3000;

TEST(Recoupement, SplitsDeChaqueNombre) {
    std::string entree = "4 1";
    std::string attendu = menu() + kConcat;
    for (long n = 1; n <= kMax; ++n) {
        entree += " " + std::to_string(n) + (n < kMax ? " 1" : " 0");
        attendu += kN + resultat(std::to_string(n), splits_de(n)) + kNouvelle;
    }
    entree += " 0 0";
    attendu += kConcat + menu();
    auto r = lancer(entree);
    ASSERT_EQ(r.sortie.size(), attendu.size());
    EXPECT_TRUE(r.sortie == attendu);
    fichiers_coherents(r);
}

TEST(Recoupement, Recherches) {
    std::string entrees2, entrees3;
    int total2 = 0, total3 = 0;
    for (long n = 1; n <= kMax; ++n) {
        auto s = splits_de(n);
        if (!s.empty()) {
            ++total2;
            entrees2 += std::to_string(n) + "[" + std::to_string(s.size()) + "]  ";
        }
        if (est_premier(n) && s.size() >= 2) {
            ++total3;
            entrees3 += std::to_string(n) + "[" + std::to_string(s.size()) + "]  ";
        }
    }
    const std::string haut = std::to_string(kMax);
    auto r = lancer("4 2 1 " + haut + " 0 2 1 " + haut + " 1 3 1 " + haut + " 0 3 1 " + haut + " 1 0 0");
    EXPECT_TRUE(r.sortie == menu() + kConcat + kBornes + kMode + recherche(2, "1", haut, true, entrees2, total2) +
                                kConcat + kBornes + kMode + recherche(2, "1", haut, false, "", total2) + kConcat +
                                kBornes + kMode + recherche(3, "1", haut, true, entrees3, total3) + kConcat +
                                kBornes + kMode + recherche(3, "1", haut, false, "", total3) + kConcat + menu());
    EXPECT_EQ(r.statut, 1);
    fichiers_coherents(r);
}
