// The split counts of a chunk of consecutive numbers, each found from the
// counts of its prefixes: the work one thread does for the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "crible_pieces.h"

namespace premiers {

// Numbers below this have at most 19 digits: they and all their pieces fit
// in 64 bits.
inline constexpr std::uint64_t kFinRapide = 10000000000000000000ull;

// The number of decimal digits of x (1 for 0).
inline int chiffres_de(std::uint64_t x) {
    int n = 1;
    while (x >= 10) {
        x /= 10;
        ++n;
    }
    return n;
}

// The splits of every number of [a, b], all with the same digit count.
struct Morceau {
    std::uint64_t a = 0, b = 0;
    VueCrible crible;
    // The chunk's own numbers beyond the sieve, sieved by the worker.
    std::vector<std::uint64_t> fenetre;
    // Results. In list mode, the entries "N[w]  " of the numbers kept, one
    // after another, with the offset from a of each kept number and where its
    // entry ends in texte.
    std::string texte;
    std::vector<std::uint32_t> nombres, fins;
    std::int64_t gardes = 0;   // numbers kept
    std::int64_t w1_fin = -1;  // w1 as the last number examined leaves it; -1 none examined
    bool stop2_fin = false;    // stop2 as the number b leaves it
    bool coupe = false;        // abandoned before its end (arret)
};

// The number of splits of every number of the chunk into prime pieces, and
// which numbers the search keeps: with choix 3 the primes with at least two,
// else those with at least one. compter: count-only mode. Stops early, with
// coupe set, when arret becomes true.
void calculer_morceau(Morceau& m, int choix, bool compter, const std::atomic<bool>& arret);

}  // namespace premiers
