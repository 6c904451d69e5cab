// The consultation of the primes held, driven through the built program with
// the primes up to 59 held: its choices, their range checks and layouts.
#include <gtest/gtest.h>

#include "commun.h"
#include "listage.h"

using namespace essai;

namespace {

const std::string kRang = " \n \n \t Rang du nombre ? : ";
const std::string kMajNombre = "\n \n \t Majorant du nombre ? : ";
const std::string kPetitRang = "\n \n \t Plus petit rang ? : ";
const std::string kGrandRang = "\n \t Plus grand rang ? : ";
const std::string kMinorant = "\n \n \t Minorant ? : ";
const std::string kMajorant = "\n \n \t Majorant ? : ";
const std::string kEntre = " \n  ";
const std::string kDif = "\n \n \t Difference entre les nombres premiers consecutifs cherches ? : ";
const std::string kMinimum = " \n \n \t Minimum de nombres premiers consecutifs pour que l'affichage ait lieu ? : ";
const std::string kChoix = "\n \n \n \t Quel est votre choix ? : ";
const std::string kDebutListe = " \n \n ";

std::string seule(std::int64_t t, std::int64_t p) { return " \n \n \t [ " + n(t) + " : " + n(p) + " ] "; }

// The primes up to 59, by rank.
const std::int64_t P[] = {0, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59};

std::string de(int a, int b) {
    std::string s;
    for (int t = a; t <= b; ++t) s += e(t, P[t]);
    return s;
}

std::string ligne(int numero, int a, int b) { return " \n    " + n(numero) + "  :  " + de(a, b); }

// One consultation with 59 (rank 17) the largest prime held: the answers of
// one choice, then 0 back to the ranked listing and 0 to end it.
Resultat consulter(const std::string& reponses) {
    return lancer("2 15 * " + reponses + " 0 0 0");
}

std::string attendu(const std::string& montre) {
    return menu() + bandeau(2, 3) + kInvite2 + kDebut + de(3, 17) + invite(17, 59) + menu_affiche(17, 59) +
           montre + menu_affiche(17, 59) + invite(17, 59) + kSuivants + menu();
}

struct Cas {
    std::string reponses;
    std::string montre;  // from the first answer's prompt to the next menu
};

void verifier(const Cas& c) {
    SCOPED_TRACE("answers \"" + c.reponses + "\"");
    auto r = consulter(c.reponses);
    EXPECT_EQ(r.sortie, attendu(c.montre));
    // Only the table is read: the files are those of the listing.
    EXPECT_EQ(r.liste, liste_de(17));
    EXPECT_EQ(r.compte, "17");
    EXPECT_EQ(r.statut, 1);
}

}  // namespace

TEST(Affiche, ChoixUnAQuatre) {
    const std::string bornes = kMinorant + kEntre + kMajorant;
    const std::string rangs = kPetitRang + kEntre + kGrandRang;
    const Cas cas[] = {
        // A prime by rank: at most 17.
        {"1 18 17", kRang + kRang + seule(17, 59)},
        {"1 1", kRang + seule(1, 2)},
        {"1 0 -3 4", kRang + kRang + kRang + seule(4, 7)},
        {"1 3", kRang + seule(3, 5)},
        // The largest prime up to a bound: at most 59; none for 1.
        {"2 60 10", kMajNombre + kMajNombre + seule(4, 7)},
        {"2 11", kMajNombre + seule(5, 11)},
        {"2 59", kMajNombre + seule(17, 59)},
        {"2 1", kMajNombre + seule(0, 0)},
        // Ranks r1 to r; both prompts again when r1 > r.
        {"3 5 3 3 3", rangs + rangs + kDebutListe + e(3, 5)},
        {"3 18 2 18 4", kPetitRang + kPetitRang + kEntre + kGrandRang + kGrandRang + kDebutListe + de(2, 4)},
        // Rank 1 is a rank t with t - 1 a multiple of 100.
        {"3 1 17", rangs + kDebutListe + kSeparateur + de(1, 17)},
        // Bounds, both inclusive; an empty selection shows only its opening.
        {"4 10 30", bornes + kDebutListe + de(5, 10)},
        {"4 11 29", bornes + kDebutListe + de(5, 10)},
        {"4 24 28", bornes + kDebutListe},
        {"4 59 59", bornes + kDebutListe + e(17, 59)},
        {"4 30 10 2 3", bornes + bornes + kDebutListe + kSeparateur + de(1, 2)},
        {"4 60 1 60 3", kMinorant + kMinorant + kEntre + kMajorant + kMajorant + kDebutListe + kSeparateur + de(1, 2)},
        // The menu answer is one digit 0 to 5.
        {"6 12 1 1", kChoix + kChoix + kRang + seule(1, 2)},
    };
    for (const auto& c : cas) verifier(c);
}

TEST(Affiche, SuitesDeDifferenceFixee) {
    const std::string bornes = kMinorant + kEntre + kMajorant;
    const Cas cas[] = {
        // Twin primes: each line is numbered by its first pair; 3, 5, 7 is one
        // run of two pairs.
        {"5 1 59 2 2", bornes + kDif + kMinimum + kDebutListe + ligne(1, 2, 4) + ligne(3, 5, 6) +
                           ligne(4, 7, 8) + ligne(5, 10, 11) + ligne(6, 13, 14)},
        // Difference 6, three primes at least: 23, 29 and 31, 37 are counted
        // but too short to be shown. A minimum of 1 is asked again.
        {"5 1 59 6 1 3", bornes + kDif + kMinimum + kMinimum + kDebutListe + ligne(3, 15, 17)},
        // The numbering counts the pairs within the bounds only.
        {"5 20 59 2 2", bornes + kDif + kMinimum + kDebutListe + ligne(1, 10, 11) + ligne(2, 13, 14)},
        {"5 1 7 2 2", bornes + kDif + kMinimum + kDebutListe + ligne(1, 2, 4)},
        {"5 1 59 100 2", bornes + kDif + kMinimum + kDebutListe},
        {"5 24 28 2 2", bornes + kDif + kMinimum + kDebutListe},
        {"5 59 1 1 59 1 2", bornes + bornes + kDif + kMinimum + kDebutListe + ligne(1, 1, 2)},
    };
    for (const auto& c : cas) verifier(c);
}

TEST(Affiche, PlusieursChoixPuisRetour) {
    // The menu comes back after every choice; 0 returns to the listing, which
    // goes on computing from rank 17.
    auto r = lancer("2 15 * 1 2 2 12 0 2 0 0");
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + kDebut + de(3, 17) + invite(17, 59) +
                            menu_affiche(17, 59) + kRang + seule(2, 3) + menu_affiche(17, 59) + kMajNombre +
                            seule(5, 11) + menu_affiche(17, 59) + invite(17, 59) + kSuivants + e(18, 61) +
                            e(19, 67) + invite(19, 67) + kSuivants + menu());
    EXPECT_EQ(r.liste, liste_de(19));
    EXPECT_EQ(r.compte, "19");
}
