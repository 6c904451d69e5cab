// The primes below a bound, one bit per odd number, for the pieces of the
// numbers a search examines; grown by segments on every core as it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace premiers {

// What a chunk of the search reads: the bits of the odd numbers below fin.
// Numbers at or above fin are decided by a test of their own (exact below
// 2^64), so a reader never depends on how far the sieve reaches.
// Beside it, the window [lo, hi) where a chunk beyond the sieve has its own
// numbers sieved, one bit per odd number from lo.
struct VueCrible {
    const std::uint64_t* mots = nullptr;
    std::uint64_t fin = 0;
    const std::uint64_t* fenetre = nullptr;
    std::uint64_t lo = 0, hi = 0;  // lo a multiple of 128
    bool premier(std::uint64_t v) const {
        if (v < fin) return v == 2 || ((v & 1) && bit(mots, v));
        if (v >= lo && v < hi) return v == 2 || ((v & 1) && bit(fenetre, v - lo));
        return premier_hors_crible(v);
    }
    static bool bit(const std::uint64_t* m, std::uint64_t v) { return (m[v >> 7] >> ((v >> 1) & 63)) & 1; }
    static bool premier_hors_crible(std::uint64_t v);
};

// Sieves the odd numbers of [lo, hi) (lo a multiple of 128) into f.
void cribler_fenetre(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint64_t>& f);

class CriblePieces {
public:
    // plafond: the sieve never reaches beyond it (rounded up to a whole word);
    // the memory the process may still take can lower it further.
    explicit CriblePieces(std::uint64_t plafond);
    ~CriblePieces();
    CriblePieces(const CriblePieces&) = delete;
    CriblePieces& operator=(const CriblePieces&) = delete;

    // Makes the sieve cover every number below n, within its ceiling, as long
    // as n is within budget (at least 2^20); beyond it the sieve reaches the
    // budget only: a search far from 0 examines few numbers for the size of
    // its pieces, and a chunk there sieves its own numbers in a window. The
    // words already filled are never written again, so chunks reading them
    // may run meanwhile. Returns false, leaving the reach as it was, when a
    // signal arrived during the work.
    bool couvrir(std::uint64_t n, std::uint64_t budget);
    VueCrible vue() const { return {mots_, fin_}; }

private:
    std::uint64_t* mots_ = nullptr;
    std::uint64_t plafond_ = 0;  // a multiple of 128 (one word of odd numbers)
    std::uint64_t fin_ = 0;      // covered below it; a multiple of 128
};

}  // namespace premiers
