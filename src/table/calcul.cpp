// The compute step's search for the next prime: a primesieve iterator that
// follows the largest prime held, moved afresh when the table moved on.
#include <unistd.h>

#include <cstdint>
#include <primesieve.hpp>

#include "etat.h"
#include "moteur.h"

namespace premiers {

namespace {

constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);

// The iterator stands right behind suivi, the prime it handed out last; -1
// before the first search.
primesieve::iterator suite;
std::int64_t suivi = -1;

}  // namespace

[[noreturn]] void au_bout_de_64_bits() {
    // No prime lies between the largest one held and 2^63: the table cannot
    // grow further in 64 bits.
    static const char texte[] = "Attention : plus aucun nombre premier avant 2^63, abandon.\n";
    ssize_t n = ::write(2, texte, sizeof texte - 1);
    (void)n;
    throw Abandon{false};
}

std::int64_t premier_apres() {
    std::int64_t p = Nprem[np];
    // The next prime after p follows the iterator's last one only when p is
    // that one; primes loaded from the file or computed many at a time move
    // the table on without it.
    if (p != suivi) {
        suite.jump_to(static_cast<std::uint64_t>(p) + 1);
        suivi = p;
    }
    std::uint64_t q = suite.next_prime();
    if (q > kMax) {
        // The iterator must start again from p: it went past it.
        suivi = -1;
        au_bout_de_64_bits();
    }
    suivi = static_cast<std::int64_t>(q);
    return suivi;
}

}  // namespace premiers
