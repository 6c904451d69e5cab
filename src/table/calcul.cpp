// The compute step's primes from primesieve: the next prime, by an iterator that
// follows the largest prime held, and whole blocks of primes with their entries.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <primesieve.hpp>
#include <vector>

#include "avis.h"
#include "etat.h"
#include "moteur.h"
#include "progres.h"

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
    avis("plus aucun nombre premier avant 2^63, abandon.");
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

namespace premiers {

void premiers_du_bloc(std::uint64_t de, std::uint64_t b, std::vector<std::int64_t>& p,
                      std::vector<char>& texte) {
    p.clear();
    primesieve::iterator it(de, b);
    for (;;) {
        it.generate_next_primes();
        const std::uint64_t* q = it.primes_;
        std::size_t n = it.size_;
        std::size_t e = 0;
        while (e < n && q[e] <= b) p.push_back(static_cast<std::int64_t>(q[e++]));
        if (e < n || n == 0 || q[n - 1] >= b) break;
    }
    // Each entry: at most 19 digits and a blank.
    texte.resize(p.size() * 20 + 32);
    char* o = texte.data();
    char* const debut = o;
    for (std::int64_t x : p) {
        o = std::to_chars(o, o + 20, x).ptr;
        *o++ = ' ';
    }
    texte.resize(static_cast<std::size_t>(o - debut));
}

}  // namespace premiers
