// The interval listing's wheel sieve, driven in-process against a plain sieve
// of the tests' own: awkward ends, several segments, and the top of 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commun.h"
#include "crible30.h"
#include "etat.h"

using namespace essai;
using namespace premiers;
using u64 = std::uint64_t;

namespace {

// The table holds these primes, from rank 1 on.
void tenir(const std::vector<u64>& q) {
    while (Nprem.size() <= static_cast<std::int64_t>(q.size()) + 1) Nprem.push_back(0);
    np = 0;
    for (u64 x : q) Nprem[++np] = static_cast<std::int64_t>(x);
    npmax = np;
    Npremmax = Nprem[np];
}

std::vector<u64> petits(long borne) {
    std::vector<u64> v;
    for (long p : premiers_jusqua(borne)) v.push_back(static_cast<u64>(p));
    return v;
}

// What the wheel must leave in [lo, fin]: the numbers prime to 30 that no
// held prime q divides unless they are below q * q, by a sieve of a byte per
// number.
std::vector<u64> attendus(u64 lo, u64 fin, const std::vector<u64>& q) {
    std::vector<char> compose(fin - lo + 1, 0);
    for (u64 x : q) {
        u64 s = x * x;  // no held prime passes 2^32
        if (s < lo) s = lo + (x - lo % x) % x;
        for (u64 n = s; n >= s && n <= fin; n += x) compose[n - lo] = 1;
    }
    std::vector<u64> v;
    for (u64 n = lo;; ++n) {
        if (!compose[n - lo] && n % 2 && n % 3 && n % 5) v.push_back(n);
        if (n == fin) break;
    }
    return v;
}

// The numbers the wheel leaves, segment by segment, with the checks that
// every segment must pass.
std::vector<u64> obtenus(u64 lo, u64 fin) {
    intervalle::Crible30 c(lo, fin);
    std::vector<u64> v;
    u64 precedent = 0;
    int segments = 0;
    while (c.suivant()) {
        ++segments;
        EXPECT_EQ(c.base() % 30, 0u);
        EXPECT_LE(c.dernier(), fin);
        if (segments > 1) EXPECT_EQ(c.base(), precedent + 1);
        precedent = c.dernier();
        std::size_t avant = v.size();
        for (std::size_t w = 0; w < (c.octets() + 7) / 8; ++w)
            for (u64 x = c.mot(w); x != 0; x &= x - 1) {
                unsigned b = static_cast<unsigned>(__builtin_ctzll(x));
                v.push_back(c.base() + 30 * (8 * w + b / 8) + intervalle::kReste[b % 8]);
            }
        EXPECT_EQ(c.effectif(), static_cast<std::int64_t>(v.size() - avant));
        for (std::size_t e = avant; e < v.size(); ++e) EXPECT_TRUE(c.premier(v[e]));
    }
    EXPECT_EQ(precedent, fin);
    return v;
}

}  // namespace

TEST(Crible30, BoutsARestesQuelconquesModulo30) {
    tenir(petits(1 << 16));
    // Both ends at every remainder modulo 30, from the bottom of the range,
    // around 10^9 and at 10^12 - 30 * 47.
    for (u64 depart : {u64{0}, u64{1000000020}, u64{1000000000000 - 1410}})
        for (u64 r = 0; r < 30; ++r) {
            u64 lo = std::max<u64>(depart + r, 5);
            u64 fin = depart + 3000 + (r * 7) % 30;
            SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(fin));
            ASSERT_EQ(obtenus(lo, fin), attendus(lo, fin, petits(1 << 16)));
        }
    // Ranges within one byte of 30 numbers, and of a single number.
    for (auto [lo, fin] : {std::pair<u64, u64>{31, 37}, {41, 41}, {49, 49}, {5, 5}, {7, 59}})
        EXPECT_EQ(obtenus(lo, fin), attendus(lo, fin, petits(1 << 16))) << lo << " " << fin;
}

TEST(Crible30, LesPremiersDesMotifsRestentPremiers) {
    // 7 to 43 are laid down by the patterns, 47 and above crossed off.
    tenir(petits(1 << 16));
    auto v = obtenus(5, 200);
    EXPECT_EQ(v, (std::vector<u64>{7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,
                                   53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103,
                                   107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167,
                                   173, 179, 181, 191, 193, 197, 199}));
}

TEST(Crible30, PlusieursSegments) {
    // Segments of 30 * 2^18 numbers: three of them from the bottom, and a
    // range astride two of them at 10^12.
    const u64 seg = 30 * intervalle::Crible30::kOctets;
    tenir(petits(1 << 13));
    EXPECT_EQ(obtenus(5, 2 * seg + 1234567), attendus(5, 2 * seg + 1234567, petits(1 << 13)));
    tenir(petits(1100000));
    u64 lo = 1000000000000 - seg / 2 + 17;
    EXPECT_EQ(obtenus(lo, lo + seg + 101), attendus(lo, lo + seg + 101, petits(1100000)));
}

TEST(Crible30, HautDesSoixanteQuatreBits) {
    // The table cannot reach 2^31.5 here: it holds the primes up to 2^16 and
    // the largest primes whose square stays below 2^63, so that the numbers
    // near 2^63 - 1 and near those squares are sifted with offsets at the
    // top of their range.
    std::vector<u64> q = petits(1 << 16);
    std::vector<u64> grands;
    for (u64 n = 3037000499ull; grands.size() < 3; n -= 2) {
        bool p = true;
        for (long d : premiers_jusqua(1 << 16))
            if (n % static_cast<u64>(d) == 0) {
                p = false;
                break;
            }
        if (p) grands.insert(grands.begin(), n);
    }
    q.insert(q.end(), grands.begin(), grands.end());
    tenir(q);
    const u64 m = 9223372036854775807ull;
    const u64 seg = 30 * intervalle::Crible30::kOctets;
    EXPECT_EQ(obtenus(m - seg - 1000, m), attendus(m - seg - 1000, m, q));
    const u64 c = grands.back() * grands.back();
    auto v = obtenus(c - 3000001, c + 2000000);
    EXPECT_EQ(v, attendus(c - 3000001, c + 2000000, q));
    EXPECT_EQ(std::count(v.begin(), v.end(), c), 0);
}

TEST(Crible30, GrandsPremiersEnAttenteDeSegmentEnSegment) {
    // Primes above 2 * 10^6 take over 2^18 bytes per round: they wait in
    // buckets for the segments they hit, over four segments here, some of
    // them hitting one segment twice and the next one not at all.
    std::vector<u64> q = petits(1 << 16);
    for (long p : premiers_jusqua(2100000))
        if (p > 1990000) q.push_back(static_cast<u64>(p));
    tenir(q);
    const u64 seg = 30 * intervalle::Crible30::kOctets;
    const u64 lo = 4500000000007;
    EXPECT_EQ(obtenus(lo, lo + 3 * seg + 2222), attendus(lo, lo + 3 * seg + 2222, q));
}
