// The ranked listing dialogue driven through the built program: requests by
// count, rank and bound, their acceptance limits, the listing layout and the
// files left behind.
#include <gtest/gtest.h>

#include "commun.h"
#include "listage.h"

using namespace essai;

namespace {

// The output of the first request "5" on fresh files: ranks 1 to 7.
const std::string kCinq = kDebut + e(3, 5) + e(4, 7) + e(5, 11) + e(6, 13) + e(7, 17);

// The listing of ranks de to a, from the tests' own sieve, with no separator
// in between (callers keep it clear of ranks 101, 201, ...).
std::string sans_separateur(int de, int a) {
    const auto& p = premiers_jusqua(10000);
    std::string s;
    for (int t = de; t <= a; ++t) s += e(t, p[t - 1]);
    return s;
}

}  // namespace

TEST(Premier, SuivantsPuisRangs) {
    auto r = lancer("2 5 3 =4 =10 =12 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq +
                            invite(7, 17) + kSuivants + e(8, 19) + e(9, 23) + e(10, 29) +
                            invite(10, 29) +                  // =4 refused: below rank 10
                            invite(10, 29) + eme(10, 29) +    // =10 held already
                            invite(10, 29) + eme(12, 37) +    // =12 brings 11 and 12
                            invite(12, 37) + kSuivants + menu());
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 17 19 23 29 31 37 ");
    EXPECT_EQ(r.compte, "12");
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreur, "");
}

TEST(Premier, JusquaUneBorne) {
    // 19 and 31 are brought in as the first primes above 17 and 30 and stay
    // unlisted; the status line shows each in turn.
    auto r = lancer("2 5 -10 -17 -30 2 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq +
                            invite(7, 17) +                       // -10 refused
                            invite(7, 17) + kSuivants +           // -17
                            invite(8, 19) + kSuivants + e(9, 23) + e(10, 29) +
                            invite(11, 31) + kSuivants + e(12, 37) + e(13, 41) +
                            invite(13, 41) + kSuivants + menu());
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 17 19 23 29 31 37 41 ");
    EXPECT_EQ(r.compte, "13");
}

TEST(Premier, PlusGrandJusquaUneBorne) {
    auto r = lancer("2 5 =-30 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + eme(10, 29) +
                            invite(11, 31) + kSuivants + menu());
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 17 19 23 29 31 ");
    EXPECT_EQ(r.compte, "11");
}

TEST(Premier, LimitesDAcceptation) {
    // With 17 of rank 7 the largest prime held; the answer is followed by 0.
    struct Cas {
        std::string reponses;
        std::string montre;  // what follows the status line and prompt; empty: refused
        std::int64_t N, P;   // the largest held afterwards
    };
    const Cas cas[] = {
        {"=6", "", 7, 17},
        {"=7", eme(7, 17), 7, 17},
        {"-16", "", 7, 17},
        {"-17", kSuivants, 8, 19},
        {"=-16", "", 7, 17},
        {"=-17", eme(7, 17), 8, 19},
        {"-18", kSuivants, 8, 19},
        {"1", kSuivants + e(8, 19), 8, 19},
        {"+1", kSuivants + e(8, 19), 8, 19},
        // A refused "=" answer leaves no "=" behind it: 1 is one more prime.
        {"=4 1", invite(7, 17) + kSuivants + e(8, 19), 8, 19},
        // A lone "=" applies to the next word; the reader asks again itself.
        {"= 8", "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou  [=-K]   ou   [*]  ou   [0]  ? : " + eme(8, 19), 8, 19},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE("answers \"" + c.reponses + "\"");
        auto r = lancer("2 5 " + c.reponses + " 0 0");
        EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + c.montre +
                                invite(c.N, c.P) + kSuivants + menu());
        EXPECT_EQ(r.compte, std::to_string(c.N));
    }
}

TEST(Premier, ZeroFinitLeDialogue) {
    // First answer: the two primes held; "*" is refused while only two are held.
    auto r = lancer("2 * 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kInvite2 + kDebut + menu());
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    // "=0" shows the prime of rank np and ends as well.
    auto r2 = lancer("2 =0 0");
    EXPECT_EQ(r2.sortie, menu() + bandeau(2, 3) + kInvite2 + eme(2, 3) + menu());
    auto r3 = lancer("2 5 =0 0");
    EXPECT_EQ(r3.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + eme(7, 17) + menu());
    // A second dialogue shows its banner with what the first one left.
    auto r4 = lancer("2 5 0 2 0 0");
    EXPECT_EQ(r4.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + kSuivants + menu() +
                             bandeau(7, 17) + invite(7, 17) + kSuivants + menu());
}

TEST(Premier, SeparateurAvantLeRang101) {
    auto r = lancer("2 92 11 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kDebut + sans_separateur(3, 94) +
                            invite(94, 491) + kSuivants + e(95, 499) + e(96, 503) + e(97, 509) +
                            e(98, 521) + e(99, 523) + e(100, 541) + " \n \n \n " + e(101, 547) +
                            e(102, 557) + e(103, 563) + e(104, 569) + e(105, 571) +
                            invite(105, 571) + kSuivants + menu());
}

TEST(Premier, SeparateurEnTeteDeListeEtNullePartAilleurs) {
    const auto& p = premiers_jusqua(10000);
    auto r = lancer("2 98 103 0 0");
    std::string debut = invite(100, 541) + kSuivants;
    std::string fin = invite(203, p[202]);
    auto a = r.sortie.find(debut);
    auto b = r.sortie.find(fin);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    std::string liste = r.sortie.substr(a + debut.size(), b - a - debut.size());
    EXPECT_EQ(liste, kSeparateur + sans_separateur(101, 200) + kSeparateur + sans_separateur(201, 203));
    // A single prime has no separator, whatever its rank.
    auto r2 = lancer("2 =101 0 0");
    EXPECT_EQ(r2.sortie, menu() + bandeau(2, 3) + kInvite2 + eme(101, 547) + invite(101, 547) + kSuivants + menu());
}

TEST(Premier, ConsultationEtRetour) {
    auto r = lancer("2 5 * 0 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + menu_affiche(7, 17) +
                            invite(7, 17) + kSuivants + menu());
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 17 ");
    EXPECT_EQ(r.compte, "7");
}

TEST(Premier, LaListeSertAvantTouteNouvelleRecherche) {
    const std::string reponses = "2 5 3 =12 -40 * 0 0 0";
    auto r1 = lancer(reponses);
    ASSERT_EQ(r1.compte, "13");
    ASSERT_EQ(r1.liste, liste_de(13));
    // The same dialogue on the files of the first run loads every prime.
    Options o;
    o.liste = r1.liste;
    o.compte = r1.compte;
    auto r2 = lancer(reponses, o);
    EXPECT_EQ(r2.sortie, r1.sortie);
    EXPECT_EQ(r2.liste, r1.liste);
    EXPECT_EQ(r2.compte, r1.compte);
    EXPECT_EQ(r2.erreur, "");
    // Entries in any white space are read as they stand; what the file lacks
    // is computed and appended behind it.
    Options o3;
    o3.liste = "2\n3\n5\n7\n11\n13\n17\n19\n";
    o3.compte = "8";
    auto r3 = lancer("2 10 0 0", o3);
    EXPECT_EQ(r3.sortie, menu() + bandeau(2, 3) + kInvite2 + kDebut + sans_separateur(3, 12) +
                             invite(12, 37) + kSuivants + menu());
    EXPECT_EQ(r3.liste, "2\n3\n5\n7\n11\n13\n17\n19\n23 29 31 37 ");
    EXPECT_EQ(r3.compte, "12");
}

TEST(Premier, DemandeHorsDePorteeAbandonnee) {
    // No table could reach these ranks: the request is dropped before any
    // work, and the main menu comes back with the files as they were.
    auto r = lancer("2 9223372036854775807 2 =9000000000000000000 2 5 9223372036854775800 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + menu() + bandeau(2, 3) + kInvite2 + menu() +
                            bandeau(2, 3) + kInvite2 + kCinq + invite(7, 17) + menu());
    EXPECT_NE(r.erreur.find("memoire insuffisante"), std::string::npos);
    EXPECT_EQ(r.liste, "2 3 5 7 11 13 17 ");
    EXPECT_EQ(r.compte, "7");
    EXPECT_EQ(r.statut, 1);
}
