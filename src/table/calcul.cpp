// The compute step's search for the next prime: a segmented sieve of the odd
// numbers above the largest prime held, sifted by the table's own primes.
#include <algorithm>
#include <vector>

#include "etat.h"
#include "moteur.h"

namespace premiers {

namespace {

constexpr std::int64_t kSegment = 1 << 18;  // odd numbers per segment

// Primes found by the last sieve, in order; trouves[prochain] is the next one
// to hand out, and apres is the prime just before it.
std::vector<std::int64_t> trouves;
std::size_t prochain = 0;
std::int64_t apres = -1;
std::vector<unsigned char> crible;

// Sieves the odd numbers of (depuis, hi] with the table's primes up to
// sqrt(hi), and returns hi. Every such prime is held: hi <= p * p, where p is
// the largest prime held, and the table holds every prime up to p.
std::int64_t cribler(std::int64_t p, std::int64_t depuis) {
    std::int64_t lo = depuis + 2;  // depuis is odd
    std::int64_t hi = lo + 2 * (kSegment - 1);
    if (p <= 3037000499 && p * p < hi) hi = p * p;
    std::int64_t m = (hi - lo) / 2 + 1;
    crible.assign(static_cast<std::size_t>(m), 0);
    for (std::int64_t r = 2; r <= npmax; ++r) {
        std::int64_t q = Nprem[r];
        if (q > hi / q) break;
        // First odd multiple of q at least lo, and at least q * q.
        std::int64_t s = std::max(q * q, (lo + q - 1) / q * q);
        if (s % 2 == 0) s += q;
        for (std::int64_t x = (s - lo) / 2; x < m; x += q) crible[x] = 1;
    }
    trouves.clear();
    for (std::int64_t x = 0; x < m; ++x)
        if (!crible[x]) trouves.push_back(lo + 2 * x);
    prochain = 0;
    return hi;
}

}  // namespace

std::int64_t premier_apres() {
    std::int64_t p = Nprem[np];
    if (p == 2) return 3;
    if (prochain >= trouves.size() || apres != p) {
        // The cache ran out, or the table moved on without it (primes loaded
        // from the file): sieve afresh above the largest prime held.
        std::int64_t depuis = p;
        do depuis = cribler(p, depuis);
        while (trouves.empty());
    }
    std::int64_t c = trouves[prochain++];
    apres = c;
    return c;
}

}  // namespace premiers
