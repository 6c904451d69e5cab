// The compute step's search for the next prime: a segmented sieve over the
// numbers prime to 30 above the largest prime held, sifted by the table's primes.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "etat.h"
#include "moteur.h"
#include "progres.h"

namespace premiers {

namespace {

using u64 = std::uint64_t;

// Byte k of a segment stands for the 30 numbers from base + 30k on; its bit b
// for the one among them that leaves the remainder kReste[b] modulo 30 (the
// only ones that 2, 3 and 5 do not divide). A segment of 32 KiB stays in the
// first-level cache while every sieving prime crosses off its multiples in it.
constexpr std::size_t kOctets = 32768;
constexpr u64 kReste[8] = {1, 7, 11, 13, 17, 19, 23, 29};
// From the number prime to 30 of remainder kReste[b] to the next one.
constexpr u64 kPas[8] = {6, 4, 2, 4, 2, 4, 6, 2};
constexpr u64 kMax = static_cast<u64>(INT64_MAX);
// The largest q whose square fits below 2^63.
constexpr u64 kRacineMax = 3037000499ull;

struct Tables {
    int bit[30];      // bit of the remainder r, -1 when 2, 3 or 5 divides r
    u64 suivant[30];  // from r to the next remainder prime to 30, at least r
    Tables() {
        for (int r = 0; r < 30; ++r) {
            bit[r] = -1;
            for (int b = 0; b < 8; ++b)
                if (kReste[b] == static_cast<u64>(r)) bit[r] = b;
        }
        for (int r = 0; r < 30; ++r) {
            u64 s = static_cast<u64>(r);
            while (s % 2 == 0 || s % 3 == 0 || s % 5 == 0) ++s;
            suivant[r] = s - static_cast<u64>(r);
        }
    }
};
const Tables tables;

// The multiples of 7, 11 and 13 are laid down from a pattern instead of being
// crossed off: which of them divide the numbers of byte k depends only on k
// modulo their product.
constexpr std::size_t kPeriode = 7 * 11 * 13;
struct Motif {
    unsigned char m[kPeriode];
    Motif() {
        for (std::size_t k = 0; k < kPeriode; ++k) {
            m[k] = 0;
            for (int b = 0; b < 8; ++b) {
                u64 n = 30 * k + kReste[b];
                if (n % 7 == 0 || n % 11 == 0 || n % 13 == 0) m[k] |= static_cast<unsigned char>(1u << b);
            }
        }
    }
};
const Motif motif;
// The first table rank sieved by crossing off: Nprem[7] = 17.
constexpr std::int64_t kPremierRang = 7;

struct Criblant {
    u64 n;       // its next multiple to cross off, q * m with m prime to 30
    u64 q;       // an odd prime from the table, at least 17
    unsigned b;  // the bit of m modulo 30
};

// The segment: byte k of crible stands for base + 30k, for k < noctets; a
// bit is set when its number is composite or lies outside the search (at
// most the prime the search started from, or past the segment's end). The
// words of crible before mot are used up, and bits holds the clear bits of
// crible[mot] still to be handed out; apres is the prime handed out last.
// Primes at least 17 whose square is at most the segment's last number are in
// criblants; prochain_rang is the table rank of the next prime to join them.
alignas(64) unsigned char crible[kOctets + 8];
u64 base = 0;
std::size_t noctets = 0;
std::size_t mot = 0;
u64 bits = 0;
std::int64_t apres = -1;
std::vector<Criblant> criblants;
std::int64_t prochain_rang = kPremierRang;

[[noreturn]] void au_bout() {
    // No prime lies between the largest one held and 2^63: the table cannot
    // grow further in 64 bits.
    static const char texte[] = "Attention : plus aucun nombre premier avant 2^63, abandon.\n";
    progres_effacer();
    ssize_t n = ::write(2, texte, sizeof texte - 1);
    (void)n;
    throw Abandon{false};
}

u64 mot_du_crible(std::size_t w) {
    u64 x;
    std::memcpy(&x, crible + 8 * w, 8);
    return x;
}

// Sieves the segment that starts at debut, a multiple of 30. p is the largest
// prime held; the segment ends at p * p at most, so that every prime up to
// the square root of its numbers is held (the table holds every prime up to
// p). When neuf, the search starts right above p, which lies in the first
// byte, and the sieving primes are taken afresh from the table.
void cribler(u64 debut, u64 p, bool neuf) {
    if (debut > kMax) au_bout();
    u64 plafond = (p <= kRacineMax && p * p < kMax) ? p * p : kMax;
    // Whole bytes up to plafond. A segment starts at most one past plafond,
    // and fewer than 30 numbers are left below plafond only at the top of
    // the range (elsewhere a prime lies between p and p * p, far from its
    // end): that last byte is then cut at plafond.
    std::size_t n = static_cast<std::size_t>(
        plafond + 1 - debut >= 30 * kOctets ? kOctets : (plafond + 1 - debut) / 30);
    bool partiel = n == 0;
    if (partiel) n = 1;
    u64 fin = partiel ? plafond : debut + 30 * n - 1;
    if (neuf) {
        criblants.clear();
        prochain_rang = kPremierRang;
    }
    base = debut;
    noctets = n;

    std::size_t k = static_cast<std::size_t>((debut / 30) % kPeriode);
    for (std::size_t fait = 0; fait < n;) {
        std::size_t m = std::min(n - fait, kPeriode - k);
        std::memcpy(crible + fait, motif.m + k, m);
        fait += m;
        k = 0;
    }
    // The pattern marks 7, 11 and 13 themselves.
    if (debut == 0) crible[0] &= static_cast<unsigned char>(~0x0Eu);
    if (neuf)
        for (int b = 0; b < 8; ++b)
            if (debut + kReste[b] <= p) crible[0] |= static_cast<unsigned char>(1u << b);
    if (partiel)
        for (int b = 0; b < 8; ++b)
            if (debut + kReste[b] > fin) crible[0] |= static_cast<unsigned char>(1u << b);

    // Primes that join: their square is at most fin, so they are all held.
    while (prochain_rang <= np) {
        std::int64_t qs = Nprem[prochain_rang];
        u64 q = static_cast<u64>(qs);
        if (qs <= 0 || q > kRacineMax || q * q > fin) break;
        // The first multiple q * m at least debut with m prime to 30, and at
        // least q * q (smaller multiples have a smaller prime factor).
        u64 m = q;
        if (q * q < debut) {
            m = (debut + q - 1) / q;
            m += tables.suivant[m % 30];
        }
        criblants.push_back({q * m, q, static_cast<unsigned>(tables.bit[m % 30])});
        ++prochain_rang;
    }

    const u64 bout = debut + 30 * n;  // past the last byte
    for (Criblant& c : criblants) {
        u64 x = c.n;
        if (x >= bout) continue;
        const u64 q = c.q;
        unsigned b = c.b;
        // Eight steps of m add 30 to it, so they span exactly q bytes: the
        // offsets and masks of eight steps repeat from one round to the
        // next, q bytes further on.
        std::size_t k0 = static_cast<std::size_t>((x - debut) / 30);
        if (k0 + 2 * q < n) {
            std::size_t d[8];
            unsigned char masque[8];
            u64 y = x;
            unsigned bb = b;
            for (int e = 0; e < 8; ++e) {
                d[e] = static_cast<std::size_t>((y - debut) / 30) - k0;
                masque[e] = static_cast<unsigned char>(1u << tables.bit[y % 30]);
                y += q * kPas[bb];
                bb = (bb + 1) & 7;
            }
            std::size_t tours = (n - d[7] - k0 + q - 1) / q;  // rounds with k0 + d[7] < n
            unsigned char* o = crible + k0;
            for (std::size_t t = 0; t < tours; ++t, o += q) {
                o[d[0]] |= masque[0];
                o[d[1]] |= masque[1];
                o[d[2]] |= masque[2];
                o[d[3]] |= masque[3];
                o[d[4]] |= masque[4];
                o[d[5]] |= masque[5];
                o[d[6]] |= masque[6];
                o[d[7]] |= masque[7];
            }
            x += static_cast<u64>(tours) * 30 * q;
        }
        while (x < bout) {
            crible[(x - debut) / 30] |= static_cast<unsigned char>(1u << tables.bit[x % 30]);
            x += q * kPas[b];
            b = (b + 1) & 7;
        }
        c.n = x;
        c.b = b;
    }
    // Bytes past the end of the segment stand for nothing.
    std::memset(crible + n, 0xFF, 8);

    mot = 0;
    bits = ~mot_du_crible(0);
}

}  // namespace

std::int64_t premier_apres() {
    std::int64_t p = Nprem[np];
    // Below 7 the next prime is not among the numbers prime to 30 that the
    // sieve holds.
    if (p < 7) return p == 2 ? 3 : p == 3 ? 5 : 7;
    u64 pu = static_cast<u64>(p);
    if (apres != p || noctets == 0) {
        // Nothing cached follows p (the first search, or the table moved on
        // through primes loaded from the file): sieve afresh above p.
        cribler(pu / 30 * 30, pu, true);
    }
    std::size_t nmots = (noctets + 7) / 8;
    for (;;) {
        while (bits == 0 && ++mot < nmots) bits = ~mot_du_crible(mot);
        if (bits != 0) break;
        // The segment is used up: p was its last prime, and the next segment
        // starts right behind it, with the sieving primes where they stand.
        cribler(base + 30 * noctets, pu, false);
        nmots = (noctets + 7) / 8;
    }
    unsigned t = static_cast<unsigned>(__builtin_ctzll(bits));
    bits &= bits - 1;
    apres = static_cast<std::int64_t>(base + 30 * (8 * mot + t / 8) + kReste[t % 8]);
    return apres;
}

}  // namespace premiers
