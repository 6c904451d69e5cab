// The compute step's search for the next prime: a bit-packed segmented sieve
// of the odd numbers above the largest prime held, sifted by the table's primes.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "etat.h"
#include "moteur.h"

namespace premiers {

namespace {

using u64 = std::uint64_t;

// One bit per odd number; a segment of 32 KiB stays in the first-level cache
// while every sieving prime crosses off its multiples in it.
constexpr std::size_t kMots = 4096;
constexpr u64 kBits = kMots * 64;
constexpr u64 kMax = static_cast<u64>(INT64_MAX);
// The largest q whose square fits below 2^63.
constexpr u64 kRacineMax = 3037000499ull;

// The multiples of 3, 5, 7, 11 and 13 are laid down from a pattern instead of
// being crossed off: among the odd numbers 1 + 2y, whether one of them
// divides depends only on y modulo their product.
constexpr u64 kPeriode = 3 * 5 * 7 * 11 * 13;
constexpr std::size_t kMotsMotif = (kPeriode + 64) / 64 + 2;
// The first table rank sieved by crossing off: Nprem[7] = 17.
constexpr std::int64_t kPremierRang = 7;

struct Motif {
    u64 m[kMotsMotif] = {};
    Motif() {
        // Bit y (for y up to one period plus two words) stands for the odd
        // number 1 + 2 (y mod period).
        for (u64 y = 0; y < kMotsMotif * 64; ++y) {
            u64 n = 1 + 2 * (y % kPeriode);
            if (n % 3 == 0 || n % 5 == 0 || n % 7 == 0 || n % 11 == 0 || n % 13 == 0)
                m[y / 64] |= u64{1} << (y % 64);
        }
    }
    // The 64 bits from bit y on (y below one period).
    u64 lire(u64 y) const {
        u64 w = y / 64, d = y % 64;
        return d == 0 ? m[w] : (m[w] >> d) | (m[w + 1] << (64 - d));
    }
};
const Motif motif;

struct Criblant {
    std::uint32_t q;   // an odd prime from the table, at least 17
    std::uint32_t nx;  // bit, from the start of the segment, of its next odd multiple
};

// The segment: bit x of crible stands for base + 2x, for x < nbits, and is
// set when that number is composite. The clear bits of crible[mot] that are
// still to be handed out are those of bits, and the words before it are used
// up; apres is the prime handed out last. Primes at least 17 whose square is
// at most the segment's last number are in criblants, with their next
// multiple from the start of the segment; prochain_rang is the table rank of
// the next prime to join them.
u64 crible[kMots];
u64 base = 0, nbits = 0;
std::size_t mot = 0;
u64 bits = 0;
std::int64_t apres = -1;
std::vector<Criblant> criblants;
std::int64_t prochain_rang = kPremierRang;

[[noreturn]] void au_bout() {
    // No prime lies between the largest one held and 2^63: the table cannot
    // grow further in 64 bits.
    static const char texte[] =
        "Attention : plus aucun nombre premier avant 2^63, abandon.\n";
    ssize_t n = ::write(2, texte, sizeof texte - 1);
    (void)n;
    throw Abandon{false};
}

// Sieves the segment that starts at the odd number debut (nothing is sieved
// yet when neuf: the sieving primes are then taken afresh from the table).
// p is the largest prime held; the segment ends at p * p at most, so that
// every prime up to the square root of its numbers is held (the table holds
// every prime up to p).
void cribler(u64 debut, u64 p, bool neuf) {
    if (debut > kMax) au_bout();
    u64 fin = debut + 2 * (kBits - 1);
    if (p <= kRacineMax && p * p < fin) fin = p * p;
    if (fin > kMax) fin = kMax;
    if (fin < debut) fin = debut;  // p * p below debut cannot happen; stay sound
    u64 m = (fin - debut) / 2 + 1;
    if (neuf) {
        criblants.clear();
        prochain_rang = kPremierRang;
    }
    base = debut;
    nbits = m;
    std::size_t nmots = static_cast<std::size_t>((m + 63) / 64);

    u64 y = ((debut - 1) / 2) % kPeriode;
    for (std::size_t w = 0; w < nmots; ++w) {
        crible[w] = motif.lire(y);
        y += 64;
        if (y >= kPeriode) y -= kPeriode;
    }
    // The pattern marks 3, 5, 7, 11 and 13 themselves.
    if (debut <= 13)
        for (u64 s : {3, 5, 7, 11, 13})
            if (s >= debut && s <= fin) crible[(s - debut) / 128] &= ~(u64{1} << ((s - debut) / 2 % 64));

    // Primes that join: their square is at most fin, so they are all held.
    while (prochain_rang <= np) {
        std::int64_t qs = Nprem[prochain_rang];
        u64 q = static_cast<u64>(qs);
        if (qs <= 0 || q > kRacineMax || q * q > fin) break;
        // The first odd multiple of q at least debut, and at least q * q
        // (smaller multiples have a smaller prime factor).
        u64 s = q * q;
        if (s < debut) {
            s = (debut + q - 1) / q * q;
            if (s % 2 == 0) s += q;
        }
        criblants.push_back({static_cast<std::uint32_t>(q), static_cast<std::uint32_t>((s - debut) / 2)});
        ++prochain_rang;
    }

    unsigned char* octets = reinterpret_cast<unsigned char*>(crible);
    for (Criblant& c : criblants) {
        // Odd multiples of q are q bits apart, so eight of them span exactly
        // q bytes: the byte offsets and masks of eight steps repeat from one
        // round to the next, q bytes further on.
        u64 x = c.nx;
        const u64 q = c.q;
        if (x + 15 * q < m) {
            u64 tours = (m - 7 * q - x + 8 * q - 1) / (8 * q);  // rounds with x + 7q < m
            unsigned char* o = octets + (x >> 3);
            std::size_t d[8];
            unsigned char k[8];
            for (int e = 0; e < 8; ++e) {
                u64 y = x + e * q;
                d[e] = (y >> 3) - (x >> 3);
                k[e] = static_cast<unsigned char>(1u << (y & 7));
            }
            for (u64 t = 0; t < tours; ++t, o += q) {
                o[d[0]] |= k[0];
                o[d[1]] |= k[1];
                o[d[2]] |= k[2];
                o[d[3]] |= k[3];
                o[d[4]] |= k[4];
                o[d[5]] |= k[5];
                o[d[6]] |= k[6];
                o[d[7]] |= k[7];
            }
            x += tours * 8 * q;
        }
        for (; x < m; x += q) octets[x >> 3] |= static_cast<unsigned char>(1u << (x & 7));
        c.nx = static_cast<std::uint32_t>(x - m);
    }
    // Bits past the end of the segment stand for nothing.
    if (m % 64) crible[nmots - 1] |= ~u64{0} << (m % 64);

    mot = 0;
    bits = ~crible[0];
}

}  // namespace

std::int64_t premier_apres() {
    std::int64_t p = Nprem[np];
    if (p == 2) return 3;
    u64 pu = static_cast<u64>(p);
    if (apres != p || nbits == 0) {
        // Nothing cached follows p (the first search, or the table moved on
        // through primes loaded from the file): sieve afresh above p.
        cribler(pu + 2, pu, true);
    }
    std::size_t nmots = static_cast<std::size_t>((nbits + 63) / 64);
    for (;;) {
        while (bits == 0 && ++mot < nmots) bits = ~crible[mot];
        if (bits != 0) break;
        // The segment is used up: p was its last prime, and the next segment
        // starts right behind it, with the sieving primes where they stand.
        cribler(base + 2 * nbits, pu, false);
        nmots = static_cast<std::size_t>((nbits + 63) / 64);
    }
    u64 x = mot * 64 + static_cast<u64>(__builtin_ctzll(bits));
    bits &= bits - 1;
    apres = static_cast<std::int64_t>(base + 2 * x);
    return apres;
}

}  // namespace premiers
