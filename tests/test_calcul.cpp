// The next-prime search of the compute step against sieves of the tests' own:
// long runs from the start, windows high in the range, and the end of 64 bits.
#include <flint/ulong_extras.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commun.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;
using namespace premiers;

namespace {

// The table grown by one prime, as the compute step grows it.
void tenir(std::int64_t c) {
    while (Nprem.size() <= np + 1) Nprem.push_back(0);
    Nprem.poser(++np, c);
    npmax = np;
    Npremmax = c;
}

std::int64_t suivant() {
    std::int64_t c = premier_apres();
    tenir(c);
    return c;
}

// The table holding every prime up to 2,000,000 and then p alone, as if p
// were the largest prime held: enough for any number below 4 * 10^12.
void table_puis(std::int64_t p) {
    initialiser_table();
    const auto& petits = premiers_jusqua(2000000);
    for (std::size_t r = 2; r < petits.size(); ++r) tenir(petits[r]);
    tenir(p);
}

// The numbers of [lo, hi] that no prime up to 2,000,000 divides (other than
// themselves), by a plain sieve of that window.
std::vector<std::int64_t> sans_petit_facteur(std::uint64_t lo, std::uint64_t hi) {
    std::vector<char> compose(hi - lo + 1, 0);
    for (long q : premiers_jusqua(2000000)) {
        std::uint64_t uq = static_cast<std::uint64_t>(q);
        std::uint64_t s = (lo + uq - 1) / uq * uq;
        if (s < uq * uq) s = uq * uq;
        for (; s <= hi && s >= lo; s += uq) {
            compose[s - lo] = 1;
            if (hi - s < uq) break;
        }
    }
    std::vector<std::int64_t> v;
    for (std::uint64_t x = lo; x <= hi; ++x)
        if (!compose[x - lo] && x > 1) v.push_back(static_cast<std::int64_t>(x));
    return v;
}

}  // namespace

TEST(Calcul, DeuxMillionsDePremiersDepuisLeDebut) {
    // From 3 on: the first segments end at the square of the largest prime
    // held, later ones are full; squares of primes fall inside and across
    // their edges all along.
    initialiser_table();
    const auto& p = premiers_jusqua(32452843);  // the 2,000,000th prime
    ASSERT_EQ(p.size(), 2000000u);
    for (std::int64_t rg = 3; rg <= 2000000; ++rg) {
        std::int64_t c = suivant();
        ASSERT_EQ(c, p[rg - 1]) << "rang " << rg;
    }
}

TEST(Calcul, ReprendApresDesPremiersVenusDAilleurs) {
    // Primes brought in by the load step move the table past what the search
    // handed out last; it must start again right behind the new largest one.
    initialiser_table();
    const auto& p = premiers_jusqua(2000000);
    for (std::int64_t rg = 3; rg <= 1000; ++rg) ASSERT_EQ(suivant(), p[rg - 1]);
    for (std::int64_t rg = 1001; rg <= 1500; ++rg) tenir(p[rg - 1]);
    for (std::int64_t rg = 1501; rg <= 100000; ++rg) ASSERT_EQ(suivant(), p[rg - 1]) << "rang " << rg;
}

TEST(Calcul, FenetresHautes) {
    struct Cas {
        const char* quoi;
        std::uint64_t lo, hi;
    };
    const Cas cas[] = {
        {"autour de 10^12", 1000000000000ull, 1000001500000ull},
        {"autour de 999983^2", 999983ull * 999983 - 700000, 999983ull * 999983 + 700000},
        {"autour de 1999993^2", 1999993ull * 1999993 - 700000, 1999993ull * 1999993 + 700000},
    };
    for (const Cas& c : cas) {
        auto attendus = sans_petit_facteur(c.lo, c.hi);
        ASSERT_GT(attendus.size(), 2u) << c.quoi;
        table_puis(attendus[0]);
        for (std::size_t e = 1; e < attendus.size(); ++e)
            ASSERT_EQ(suivant(), attendus[e]) << c.quoi << ", entree " << e;
    }
}

TEST(Calcul, JusquAuBoutDesSoixanteQuatreBits) {
    // Near 2^63 the numbers free of the primes up to 2,000,000 are told apart
    // by FLINT's test, proven below 2^64. The largest prime below 2^63 is
    // 2^63 - 25, and every odd number above it has a factor below 200: past
    // it the search gives up, and gives up again when asked once more.
    const std::uint64_t haut = 9223372036854775807ull;
    std::vector<std::int64_t> attendus;
    for (std::int64_t x : sans_petit_facteur(haut - 1500000, haut))
        if (n_is_prime(static_cast<std::uint64_t>(x))) attendus.push_back(x);
    ASSERT_EQ(attendus.back(), static_cast<std::int64_t>(haut - 24));
    table_puis(attendus[0]);
    for (std::size_t e = 1; e < attendus.size(); ++e) ASSERT_EQ(suivant(), attendus[e]) << "entree " << e;
    EXPECT_THROW(premier_apres(), Abandon);
    EXPECT_THROW(premier_apres(), Abandon);
    EXPECT_EQ(Nprem[np], static_cast<std::int64_t>(haut - 24));
}

TEST(Calcul, DepartsAFraisDepuisChaquePremier) {
    // The table held back by one rank at a time: every search starts afresh
    // right above its prime, wherever that lies among the numbers the sieve
    // holds.
    initialiser_table();
    const auto& p = premiers_jusqua(2000000);
    for (std::int64_t rg = 3; rg <= 3000; ++rg) tenir(p[rg - 1]);
    for (std::int64_t rg = 2999; rg >= 1; --rg) {
        np = rg;
        ASSERT_EQ(premier_apres(), p[rg]) << "apres le rang " << rg;
    }
}
