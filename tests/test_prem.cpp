// The primality test of S against the table, called in this process: its
// verdicts, and the primes that it brings into the table and the files.
#include <gtest/gtest.h>

#include "commun.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;
using namespace premiers;

namespace {

int tester(long long x) {
    S = NTL::conv<ZZ>(static_cast<long>(x));
    return prem();
}

void depart(const std::optional<std::string>& l = std::nullopt,
            const std::optional<std::string>& c = std::nullopt) {
    dans_dossier_neuf();
    if (l) ecrire("liste2.txt", *l);
    if (c) ecrire("NN2.txt", *c);
    initialiser_fichiers();
    initialiser_table();
}

}  // namespace

TEST(Primalite, PetitsNombresAvecFichiersNeufs) {
    depart();
    struct Cas {
        long long s;
        int verdict;
        long rangs;  // primes held by the table and the files afterwards
    };
    // In this order: 25 computes 5, then 49 computes 7 and ends composite.
    const Cas cas[] = {{0, 0, 2}, {1, 0, 2}, {2, 1, 2}, {3, 1, 2}, {4, 0, 2},
                       {5, 1, 2}, {9, 0, 2}, {25, 0, 3}, {49, 0, 4}};
    for (const auto& c : cas) {
        SCOPED_TRACE("S = " + std::to_string(c.s));
        EXPECT_EQ(tester(c.s), c.verdict);
        EXPECT_EQ(S, c.s);  // S is left as it was
        EXPECT_EQ(np, c.rangs);
        EXPECT_EQ(npmax, c.rangs);
        EXPECT_EQ(Npremmax, premiers_jusqua(100)[c.rangs - 1]);
        EXPECT_EQ(lire("liste2.txt"), liste_de(c.rangs));
        EXPECT_EQ(lire("NN2.txt"), std::to_string(c.rangs));
    }
}

TEST(Primalite, QuaranteNeufCalculeCinqEtSept) {
    depart();
    EXPECT_EQ(tester(49), 0);
    EXPECT_EQ(lire("liste2.txt"), "2 3 5 7 ");
    EXPECT_EQ(lire("NN2.txt"), "4");
    EXPECT_EQ(np, 4);
}

TEST(Primalite, RelectureSeuleNeToucheAucunFichier) {
    // Forty primes on file, with a count in a form the program reads but
    // never writes: no test below may rewrite it.
    const std::string l = liste_de(40);
    depart(l, "40\n");
    auto reste_intact = [&] {
        EXPECT_EQ(lire("liste2.txt"), l);
        EXPECT_EQ(lire("NN2.txt"), "40\n");
        EXPECT_EQ(np, npmax);
        EXPECT_EQ(Npremnp, Npremmax);
    };
    // 97 needs the primes up to 11 (rank 5): loaded from the file.
    EXPECT_EQ(tester(97), 1);
    EXPECT_EQ(npmax, 5);
    reste_intact();
    std::int64_t p5 = static_cast<std::int64_t>(liste_de(5).size()) - 1;
    EXPECT_EQ(pos, p5);
    // 53 squared: up to rank 16, read again from rank 3.
    EXPECT_EQ(tester(53 * 53), 0);
    EXPECT_EQ(npmax, 16);
    reste_intact();
    std::int64_t p16 = static_cast<std::int64_t>(liste_de(16).size()) - 1;
    EXPECT_EQ(pos, p16);
    // Tests decided at 2 or 3, or within the primes held, leave pos alone.
    for (long long x : {3000000LL, 3LL * 1000003, 2809LL, 2LL * 1000003 + 1}) {
        SCOPED_TRACE("S = " + std::to_string(x));
        tester(x);
        EXPECT_EQ(npmax, 16);
        EXPECT_EQ(pos, p16);
        reste_intact();
    }
    // A prime near 173 squared needs rank 40 exactly: still only read.
    EXPECT_EQ(tester(29927), 1);  // 173^2 = 29929, 29927 is prime
    reste_intact();
    EXPECT_EQ(npmax, 40);
    EXPECT_GT(pos, p16);
}
