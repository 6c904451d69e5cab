// Lists whose entries are not the primes of their ranks, and lists of garbage,
// driven through the built program: right answers, files repaired, one notice.
#include <gtest/gtest.h>

#include <regex>

#include "commun.h"

using namespace essai;
using namespace essai::coherence;

namespace {

struct Cas {
    const char* quoi;
    std::string liste, compte, reponses;
    std::vector<std::string> dans_la_sortie;
    long gardes;  // entries the notice says are kept
    long apres;   // primes the files hold afterwards
    long limite_memoire = -1;  // address-space limit of the run, -1 none
};

void verifier(const Cas& c) {
    SCOPED_TRACE(c.quoi);
    Options o;
    o.liste = c.liste;
    o.compte = c.compte;
    o.limite_memoire = c.limite_memoire;
    Resultat r = lancer(c.reponses, o);
    EXPECT_EQ(r.statut, 1);
    for (const auto& s : c.dans_la_sortie) EXPECT_NE(r.sortie.find(s), std::string::npos) << s;
    EXPECT_EQ(fichiers_coherents(r), c.apres);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_EQ(compte(r.erreur, "\n"), 1) << r.erreur;
    EXPECT_NE(r.erreur.find(" " + std::to_string(c.gardes) + " nombres premiers"), std::string::npos)
        << r.erreur;
}

const std::string kPremier12 = " \n \n \t 12 eme nombre premier :    [ 12 : 37 ] ";

}  // namespace

TEST(ListeAbimee, EntreesQuiNeSontPasLePremierDeLeurRang) {
    const Cas cas[] = {
        // 11 missing: without the check 121 and 143 would pass for primes.
        {"un premier manquant", "2 3 5 7 13 17 19 23 ", "8", "1\n121\n1\n143\n0\n0\n",
         {" \n \n \t 121 =  (11)^2", " \n \n \t 143 =  (11) X (13)"}, 4, 6},
        {"un compose a la place d'un premier", liste_de(39) + "175 179 ", "41", "2\n=39\n2\n0\n0\n",
         {"[ 40 : 173 ]", "[ 41 : 179 ]"}, 39, 41},
        {"deux entrees interverties", "2 3 5 11 7 13 ", "6", "2\n=6\n0\n0\n",
         {" \n \n \t 6 eme nombre premier :    [ 6 : 13 ] "}, 3, 6},
        {"un multiple de 3 au rang 7", "2 3 5 7 11 13 15 17 19 23 ", "10", "2\n=11\n0\n0\n",
         {"[ 11 : 31 ]"}, 6, 11},
        {"un multiple de 2 au rang 9", "2 3 5 7 11 13 17 19 22 29 ", "10", "1\n841\n0\n0\n",
         {" \n \n \t 841 =  (29)^2"}, 8, 10},
        {"un multiple de 5 au rang 8", "2 3 5 7 11 13 17 25 23 ", "9", "2\n=12\n0\n0\n",
         {kPremier12}, 7, 12},
        {"une valeur qui ne croit plus", "2 3 5 7 11 11 13 ", "7", "2\n=12\n0\n0\n", {kPremier12}, 5, 12},
        {"un zero", "2 3 5 7 0 13 ", "6", "2\n=12\n0\n0\n", {kPremier12}, 4, 12},
        {"un premier trop grand", "2 3 5 7 11 9223372036854775783 ", "6", "2\n=12\n0\n0\n", {kPremier12}, 5, 12},
    };
    for (const Cas& c : cas) verifier(c);
}

TEST(ListeAbimee, DerniereEntreeEnorme) {
    const Cas cas[] = {
        {"vingt chiffres", "2 3 5 7 11 13 12345678901234567890 ", "7", "2\n=12\n0\n0\n", {kPremier12}, 6, 12},
        {"au-dela de 2^63", "2 3 5 7 11 13 9223372036854775808 ", "7", "2\n=12\n0\n0\n", {kPremier12}, 6, 12},
        // Megabytes of digits, without a blank behind them: never held in
        // memory at once, cut with everything behind the valid head.
        {"des megaoctets de chiffres", "2 3 5 7 11 13 " + std::string(24 << 20, '7'), "7", "2\n=12\n0\n0\n",
         {kPremier12}, 6, 12},
        // More digits than the whole address space the run may have: the
        // read buffer stays bounded.
        {"plus de chiffres que la memoire", "2 3 5 7 11 13 " + std::string(96 << 20, '3'), "7",
         "2\n=12\n0\n0\n", {kPremier12}, 6, 12, 64L << 20},
    };
    for (const Cas& c : cas) verifier(c);
}

TEST(ListeAbimee, BlancsSansFinDerriereLaDerniereEntree) {
    const Cas cas[] = {
        // The count is right: the white space is cut before the appends.
        {"compte juste", "2 3 " + std::string(8 << 20, ' '), "2", "2\n=12\n0\n0\n", {kPremier12}, 2, 12},
        // The count promises more: the list is short, and cut as well.
        {"compte trop grand", liste_de(5) + std::string(8 << 20, '\n'), "9", "2\n=12\n0\n0\n", {kPremier12}, 5,
         12},
        // The count is rebuilt from the entries: the white space goes with
        // its repair, although the request reads no entry that far.
        {"compte illisible", liste_de(5) + std::string(3000, '\n'), "x", "2\n=3\n0\n0\n",
         {" \n \n \t 3 eme nombre premier :    [ 3 : 5 ] "}, 5, 5},
    };
    for (const Cas& c : cas) verifier(c);
}

TEST(ListeAbimee, QuelquesBlancsEnFinRestentValides) {
    // A few line ends behind the last entry, white space of every kind between
    // entries: a valid list, read as it is and never rewritten.
    lue_sans_reecriture("2\n3\t5  7\r\n11\n\n13\v17\f19\n\n\n", "8", "2\n=8\n0\n0\n", "[ 8 : 19 ]");
    // The count likewise, between white space of every kind.
    lue_sans_reecriture("2 3 5 7 11 13 17 19 ", "\v\f 8\t\r\f\v\n", "2\n=8\n0\n0\n", "[ 8 : 19 ]");
}

TEST(ListeAbimee, UneLongueListeAbimeeLoinDeSonDebut) {
    // Damage deep in a list long enough to be read in many stretches and on
    // several cores: everything before it kept, nothing after.
    const long n = 400000, abime = 312345;
    std::string l = liste_de(n);
    std::string tete = liste_de(abime - 1);
    std::string liste = tete + "4" + l.substr(tete.size());
    const Cas c{"un 4 au rang 312345", liste, std::to_string(n), "2\n=" + std::to_string(n) + "\n0\n0\n",
                {"[ " + std::to_string(n) + " : " + std::to_string(premiers_jusqua(6000000)[n - 1]) + " ]"},
                abime - 1, n};
    verifier(c);
}

TEST(ListeAbimee, ChaqueFonctionRepondCommeAvecLaTeteValide) {
    // Every feature that reaches the damage answers as it would with only
    // the valid head of the list, byte for byte, and leaves the same files,
    // with one notice more on standard error.
    const long n = 60;
    const std::vector<long>& p = premiers_jusqua(1000);
    auto liste = [&](std::vector<long> v) {
        std::string l;
        for (long x : v) l += std::to_string(x) + " ";
        return l;
    };
    auto tete = [&](long k) { return std::vector<long>(p.begin(), p.begin() + k); };
    auto avec = [&](long k, std::vector<long> milieu, long reprise) {
        std::vector<long> v = tete(k);
        v.insert(v.end(), milieu.begin(), milieu.end());
        v.insert(v.end(), p.begin() + reprise, p.begin() + n);
        return liste(v);
    };
    struct Abime {
        const char* quoi;
        std::string liste;
        long valides;
    };
    const Abime abimes[] = {
        {"un premier manquant (11)", avec(4, {}, 5), 4},
        {"un compose (75 au rang 20)", avec(19, {75}, 20), 19},
        {"un multiple de 2 au rang 9", avec(8, {22}, 9), 8},
        {"un multiple de 3 au rang 7", avec(6, {15}, 7), 6},
        {"un multiple de 5 au rang 15", avec(14, {49}, 15), 14},
        {"deux entrees interverties (rangs 10 et 11)", avec(9, {p[10], p[9]}, 11), 9},
        {"une entree repetee", avec(30, {p[29]}, 30), 30},
        {"un premier de trop loin", avec(30, {p[31]}, 32), 30},
        {"au-dela de 2^63 au milieu", liste(tete(30)) + "9223372036854775808 " + liste({p.begin() + 31, p.begin() + n}),
         30},
        {"une derniere entree enorme", liste(tete(n - 1)) + "123456789012345678901234 ", n - 1},
    };
    const char* sessions[] = {
        "1\n82919\n0\n0\n",               // 283 x 293: the division runs past every entry
        "2\n=70\n0\n0\n",                 // the prime of a rank
        "2\n70\n0\n0\n",                  // the next primes with their ranks
        "2\n-500\n0\n0\n",                // the primes up to a bound
        "2\n=-500\n0\n0\n",               // the largest prime below a bound
        "2\n=70\n*\n1\n10\n0\n0\n0\n0\n", // then the consultation of those held
        "3\n1000\n80000\n0\n0\n",        // an interval, whose candidates reach the damage
        "4\n2\n1\n100000\n0\n0\n0\n",  // the concatenation search
    };
    for (const Abime& a : abimes) {
        for (const char* s : sessions) {
            SCOPED_TRACE(std::string(a.quoi) + " / " + s);
            Options o;
            o.liste = a.liste;
            o.compte = std::to_string(n);
            Resultat r = lancer(s, o);
            Options sain;
            sain.liste = liste_de(a.valides);
            sain.compte = std::to_string(a.valides);
            Resultat t = lancer(s, sain);
            ASSERT_EQ(t.erreur, "");
            EXPECT_EQ(r.statut, t.statut);
            EXPECT_TRUE(r.sortie == t.sortie);
            EXPECT_EQ(r.liste, t.liste);
            EXPECT_EQ(r.compte, t.compte);
            EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
            EXPECT_NE(r.erreur.find(" " + std::to_string(a.valides) + " nombres premiers gardes"), std::string::npos)
                << r.erreur;
        }
    }
}
