// Decomposition into prime factors, driven through the program: the result
// lines byte for byte, and how far the two files are extended for each N.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <random>

#include "decomposition.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;

namespace {

std::string compte_de(long n) { return std::to_string(n); }

// Primes up to at least x, from the tests' own sieve.
const std::vector<long>& jusqua(long x) {
    long b = 1000;
    while (b < x) b *= 2;
    return premiers_jusqua(b);
}

// Rank of the first prime p with p * p > s: how far the division of a prime
// cofactor s takes the table.
long rang_au_dela_racine(long long s) {
    const auto& p = jusqua(static_cast<long>(std::sqrt(static_cast<double>(s))) + 100);
    long r = 0;
    while (static_cast<__int128>(p[r]) * p[r] <= s) ++r;
    return r + 1;
}

}  // namespace

TEST(Decomposition, TableDeCas) {
    struct Cas {
        std::string n, resultat;
        long rangs;  // primes the files hold afterwards
        std::optional<std::string> liste = {}, compte = {};
    };
    const long grand = 999999999989;  // the largest prime of 12 digits
    const std::vector<Cas> cas = {
        {"1", "1 =  ", 2},
        {"2", "2  est un nombre premier. ", 2},
        {"3", "3  est un nombre premier. ", 2},
        {"4", "4 =  (2)^2", 2},
        {"6", "6 =  (2) X (3)", 2},
        {"9", "9 =  (3)^2", 2},
        {"12", "12 =  (2)^2 X (3)", 2},
        {"360", "360 =  (2)^3 X (3)^2 X (5)", 3},
        // The square root of 1000003 is 1000.0015: the table reaches 1009
        // (rank 169) and no further.
        {"1000003", "1000003  est un nombre premier. ", 169},
        {"1267650600228229401496703205376", "1267650600228229401496703205376 =  (2)^100", 2},
        {"55340232221128654848", "55340232221128654848 =  (2)^64 X (3)", 2},
        {"18446744073709551617", "18446744073709551617 =  (274177) X (67280421310721)",
         rang_au_dela_racine(67280421310721)},
        {std::to_string(2 * grand), std::to_string(2 * grand) + " =  (2) X (" + std::to_string(grand) + ")",
         rang_au_dela_racine(grand)},
        // 101 squared with ten primes on file: 31 to 101 are computed, and
        // the table stops at 101 itself.
        {"10201", "10201 =  (101)^2", 26, liste_de(10), "10"},
    };
    ASSERT_EQ(rang_au_dela_racine(grand), 78499);  // up to 1000003
    for (const auto& c : cas) {
        SCOPED_TRACE("N = " + c.n);
        Options o;
        o.liste = c.liste;
        o.compte = c.compte;
        auto r = lancer(reponses({c.n}), o);
        EXPECT_EQ(r.sortie, attendu({c.resultat}));
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreur, "");
        EXPECT_EQ(r.liste, liste_de(c.rangs));
        EXPECT_EQ(r.compte, compte_de(c.rangs));
    }
}

TEST(Decomposition, ReponsesRefuseesPuisDeuxNombres) {
    // "0", a sign alone and letters bring the prompt back; a second N prints
    // only its own factors.
    auto r = lancer("1 0 - 3a 360 2 1 7 0 0");
    std::string s = menu() + kBandeau + kN + kN + kN + kN + " \n \n \t 360 =  (2)^3 X (3)^2 X (5)" + kEncore +
                    kEncore + kN + " \n \n \t 7  est un nombre premier. " + kEncore + menu();
    EXPECT_EQ(r.sortie, s);
    EXPECT_EQ(r.liste, liste_de(3));
    EXPECT_EQ(r.compte, "3");
}

TEST(Decomposition, NombreSansPremierNouveauNeReecritPasLeCompte) {
    using namespace premiers;
    dans_dossier_neuf();
    initialiser_fichiers();
    initialiser_table();
    // 10201 computes up to 101 (rank 26).
    avec_entree("10201 0", [] { decomp(); });
    ASSERT_EQ(lire("NN2.txt"), "26");
    EXPECT_EQ(np, 26);
    EXPECT_EQ(npmax, 26);
    // The same count, in a form the program reads but never writes.
    ecrire("NN2.txt", "26\n");
    std::int64_t avant = pos;
    std::string out = avec_entree("35 1 9409 1 1 0", [] { decomp(); });
    EXPECT_NE(out.find("35 =  (5) X (7)"), std::string::npos);
    EXPECT_NE(out.find("9409 =  (97)^2"), std::string::npos);
    EXPECT_EQ(lire("NN2.txt"), "26\n");
    EXPECT_EQ(lire("liste2.txt"), liste_de(26));
    EXPECT_GE(pos, avant);
    EXPECT_EQ(np, 26);
    EXPECT_EQ(Npremnp, Npremmax);
}

TEST(Decomposition, NombresAuHasardContreUnCribleIndependant) {
    // A few hundred N below 10^12, some of them products of two primes near
    // 10^6: each result multiplies back to N, with increasing prime factors,
    // and the files hold exactly the primes the divisions reached.
    const auto& p = premiers_jusqua(1 << 21);
    auto est_premier = [&](long long x) {
        if (x < 2) return false;
        for (long q : p) {
            if (static_cast<long long>(q) * q > x) return true;
            if (x % q == 0) return false;
        }
        return true;
    };
    // How far one decomposition takes the table (rank reached by its division).
    auto rang = [&](long long s) {
        long r = 0;
        while (s != 1) {
            long long q = p[r++];
            if (q * q > s) break;
            while (s % q == 0) s /= q;
        }
        return r;
    };
    std::mt19937_64 g(20261231);
    std::vector<long long> ns;
    for (int q = 0; q < 250; ++q) ns.push_back(static_cast<long long>(g() % 999999999999ULL) + 1);
    for (int q = 0; q < 30; ++q) {
        long a = p[78000 + g() % 400], b = p[78000 + g() % 400];
        ns.push_back(static_cast<long long>(a) * b);
    }
    std::vector<std::string> mots;
    long rangs = 2;
    for (long long n : ns) {
        mots.push_back(std::to_string(n));
        rangs = std::max(rangs, rang(n));
    }
    auto r = lancer(reponses(mots));
    ASSERT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, liste_de(rangs));
    EXPECT_EQ(r.compte, compte_de(rangs));

    std::size_t debut = r.sortie.find(kBandeau);
    ASSERT_NE(debut, std::string::npos);
    std::size_t q = debut + kBandeau.size();
    for (long long n : ns) {
        SCOPED_TRACE("N = " + std::to_string(n));
        std::string tete = kN + " \n \n \t " + std::to_string(n);
        ASSERT_EQ(r.sortie.compare(q, tete.size(), tete), 0);
        q += tete.size();
        std::size_t fin = r.sortie.find(kEncore, q);
        ASSERT_NE(fin, std::string::npos);
        std::string res = r.sortie.substr(q, fin - q);
        q = fin + kEncore.size();
        if (res == "  est un nombre premier. ") {
            EXPECT_TRUE(est_premier(n));
            continue;
        }
        ASSERT_EQ(res.substr(0, 4), " =  ");
        long long produit = 1, precedent = 1;
        std::size_t c = 4;
        while (c < res.size()) {
            ASSERT_EQ(res[c], '(');
            std::size_t e = res.find(')', c);
            long long f = std::stoll(res.substr(c + 1, e - c - 1));
            c = e + 1;
            int x = 1;
            if (c < res.size() && res[c] == '^') {
                std::size_t d = res.find(' ', c);
                if (d == std::string::npos) d = res.size();
                x = std::stoi(res.substr(c + 1, d - c - 1));
                ASSERT_GT(x, 1);
                c = d;
            }
            EXPECT_TRUE(est_premier(f)) << f;
            EXPECT_GT(f, precedent);
            precedent = f;
            for (int y = 0; y < x; ++y) produit *= f;
            if (c < res.size()) {
                ASSERT_EQ(res.compare(c, 3, " X "), 0);
                c += 3;
            }
        }
        EXPECT_EQ(produit, n);
    }
}
