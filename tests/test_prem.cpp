// The primality test of S against the table, called in this process: its
// verdicts, and the primes that it brings into the table and the files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

#include "commun.h"
#include "etat.h"
#include "moteur.h"
#include "prem.h"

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
    const std::string liste = liste_de(40);
    depart(liste, "40\n");
    auto reste_intact = [&] {
        EXPECT_EQ(lire("liste2.txt"), liste);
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

namespace {

// Limits this test process's address space to what it maps now, the
// engine's 64 MB reserve and this many more megabytes for the table.
void limiter_memoire(long mio) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlim_t l = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + ((64 + mio) << 20);
    struct rlimit rl {l, l};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
}

}  // namespace

TEST(Primalite, HorsDePorteeLaPreuveDecideSansEtendreLaTable) {
    depart();
    // Room for about 5 million primes (up to 9 * 10^7): a test that needs
    // more leaves the table and the files as they are.
    limiter_memoire(40);
    int err = dup(2);
    std::FILE* journal = std::tmpfile();
    dup2(fileno(journal), 2);
    const ZZ dix = NTL::conv<ZZ>(10);
    const ZZ grand = NTL::NextPrime(NTL::power(dix, 30));
    struct Cas {
        ZZ s;
        int verdict;
        long rangs;  // primes held afterwards
    };
    const auto& p = premiers_jusqua(4000000);
    const ZZ q100k = NTL::conv<ZZ>(p[99999]);  // 1299709, rank 100000
    // A prime near 10^13 needs the primes up to its square root, 3162277.
    const ZZ p13 = NTL::NextPrime(NTL::power(dix, 13));
    long r13 = 0;
    while (p[r13] <= NTL::conv<long>(NTL::SqrRoot(p13))) ++r13;
    const Cas cas[] = {
        {NTL::NextPrime(NTL::power(dix, 20)), 1, 2},                     // needs 10^10
        {grand * NTL::NextPrime(NTL::power(dix, 12)), 0, 2},             // smallest factor 10^12
        {NTL::NextPrime(NTL::conv<ZZ>(400000000L)) * grand, 0, 2},       // 4 * 10^8: just beyond
        {NTL::conv<ZZ>(1009) * grand, 0, 169},                           // within: divided as always
        {q100k * grand, 0, 100000},                                       // beyond 2^16, within
        {q100k * q100k, 0, 100000},                                      // the square of a prime held
        {p13, 1, r13 + 1},                                               // within
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.s);
        S = c.s;
        EXPECT_EQ(prem(), c.verdict);
        EXPECT_EQ(S, c.s);
        EXPECT_EQ(np, npmax);
        EXPECT_EQ(npmax, c.rangs);
        EXPECT_EQ(lire("liste2.txt"), liste_de(c.rangs));
        EXPECT_EQ(lire("NN2.txt"), std::to_string(c.rangs));
    }
    std::fflush(stderr);
    dup2(err, 2);
    close(err);
    std::string e;
    std::rewind(journal);
    char b[1024];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, journal)) > 0) e.append(b, n);
    // One notice for every test left to the proof.
    EXPECT_EQ(e.substr(0, 12), "Attention : ");
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
}

TEST(Primalite, SansLaTableNiLesFichiers) {
    // In the libraries' way of a request, no test brings a prime in: 49 and
    // 5^2 * 7^2 stay undivided, a prime of 30 digits is proven as it is, and
    // a verdict given for the request is the one read.
    depart();
    const ZZ dix = NTL::conv<ZZ>(10);
    const ZZ grand = NTL::NextPrime(NTL::power(dix, 29));
    const ZZ compose = grand * NTL::NextPrime(NTL::power(dix, 12));
    {
        VoieDesTests voie(Voie::sans_table);
        struct Cas {
            ZZ s;
            int verdict;
        };
        for (const Cas& c : {Cas{NTL::conv<ZZ>(49), 0}, Cas{NTL::conv<ZZ>(1225), 0}, Cas{NTL::conv<ZZ>(97), 1},
                             Cas{grand, 1}, Cas{compose, 0}, Cas{NTL::conv<ZZ>(2), 1}, Cas{NTL::conv<ZZ>(1), 0}}) {
            SCOPED_TRACE(c.s);
            S = c.s;
            EXPECT_EQ(prem(), c.verdict);
            EXPECT_EQ(S, c.s);
        }
        bool p = false;
        EXPECT_TRUE(verdict_retenu(grand, p));
        EXPECT_TRUE(p);
        retenir_verdict(compose, true);
        S = compose;
        EXPECT_EQ(prem(), 1);
    }
    // The way before comes back, the verdicts given forgotten.
    EXPECT_EQ(voie_des_tests(), Voie::par_test);
    EXPECT_EQ(verdicts_retenus(), 0u);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(npmax, 2);
    EXPECT_EQ(lire("liste2.txt"), "2 3 ");
    EXPECT_EQ(lire("NN2.txt"), "2");
    // By the table again: 49 computes 5 and 7.
    EXPECT_EQ(tester(49), 0);
    EXPECT_EQ(lire("liste2.txt"), "2 3 5 7 ");
}

TEST(Primalite, SoixanteQuatreBitsSurLesNombresQuiTrompent) {
    // The 64-bit verdict without the table, on the composites that pass
    // Miller-Rabin on the first primes (the least strong pseudoprimes to the
    // bases 2 to 3, 5, 7, 11, 13, 17 and 23), Carmichael numbers, a strong
    // Lucas pseudoprime, a square of a prime, 2^32 + 1 and 2^64 - 1, and the
    // primes at the ends of 32, 63 and 64 bits. NTL's own test agrees with
    // each verdict; neither the table nor the files change.
    struct Cas {
        const char* s;
        int verdict;
    };
    const Cas cas[] = {
        {"2047", 0},           {"1373653", 0},           {"25326001", 0},
        {"3215031751", 0},     {"2152302898747", 0},     {"3474749660383", 0},
        {"341550071728321", 0}, {"3825123056546413051", 0}, {"561", 0},
        {"9999109081", 0},     {"5459", 0},              {"18446744030759878681", 0},
        {"4294967297", 0},     {"18446744073709551615", 0}, {"4294967291", 1},
        {"9223372036854775783", 1}, {"18446744073709551557", 1}, {"1000000007", 1},
    };
    depart();
    VoieDesTests voie(Voie::sans_table);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.s);
        const ZZ x = NTL::conv<ZZ>(c.s);
        ASSERT_LE(NTL::NumBits(x), 64);
        ASSERT_EQ(NTL::ProbPrime(x) ? 1 : 0, c.verdict);
        S = x;
        EXPECT_EQ(prem(), c.verdict);
    }
    EXPECT_EQ(np, 2);
    EXPECT_EQ(lire("liste2.txt"), "2 3 ");
    EXPECT_EQ(lire("NN2.txt"), "2");
}
