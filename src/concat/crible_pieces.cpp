// The bit set of the odd primes that the concatenation search reads, filled
// by segments from libprimesieve, each segment on a thread of its own.
#include "crible_pieces.h"

#include <flint/ulong_extras.h>
#include <sys/mman.h>

#include <algorithm>
#include <primesieve.hpp>
#include <thread>
#include <vector>

#include "lanceur.h"
#include "signaux.h"
#include "tableau.h"

namespace premiers {

bool VueCrible::premier_hors_crible(std::uint64_t v) { return n_is_prime(v) != 0; }

namespace {
constexpr std::uint64_t kMot = 128;  // odd numbers of one 64-bit word, and their evens
// Numbers sieved by one thread at a time, and the least growth of the sieve.
constexpr std::uint64_t kSegmentMin = 1ull << 16, kSegmentMax = 1ull << 24, kPousseMin = 1ull << 20;
}  // namespace

CriblePieces::CriblePieces(std::uint64_t plafond) {
    // A quarter of the memory left at most: the table and the output need the rest.
    std::uint64_t octets = memoire_libre() / 4;
    std::uint64_t p = std::min(plafond, octets / 8 * 8 * 16);
    p = p > (1ull << 63) ? (1ull << 63) : p;
    p = (p + kMot - 1) / kMot * kMot;
    if (p == 0) return;
    // Only the pages written to take memory; a narrow search touches few.
    void* m = mmap(nullptr, p / 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return;
    mots_ = static_cast<std::uint64_t*>(m);
    plafond_ = p;
}

CriblePieces::~CriblePieces() {
    if (mots_) munmap(mots_, plafond_ / 16);
}

void cribler_fenetre(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint64_t>& f) {
    f.assign((hi - lo + kMot - 1) / kMot, 0);
    primesieve::iterator it(lo, hi);
    for (std::uint64_t q = it.next_prime(); q < hi; q = it.next_prime()) {
        std::uint64_t v = q - lo;
        if (q & 1) f[v >> 7] |= 1ull << ((v >> 1) & 63);
    }
}

bool CriblePieces::couvrir(std::uint64_t n, std::uint64_t budget) {
    n = std::min((n + kMot - 1) / kMot * kMot, plafond_);
    if (n <= fin_) return true;
    // Doubling keeps the number of growths small over a long search, within
    // the budget; numbers beyond the budget are left to the chunks' windows.
    const std::uint64_t limite = std::max(budget, kPousseMin);
    std::uint64_t but = n <= limite ? std::max(n, std::min(std::max(fin_ * 2, kPousseMin), limite)) : limite;
    but = std::min(plafond_, (but + kMot - 1) / kMot * kMot);
    if (but <= fin_) return true;
    const std::uint64_t debut = fin_;
    const unsigned nc = coeurs();
    // A few segments per thread, each a whole number of words.
    const std::uint64_t segment =
        std::clamp((but - debut) / (4 * nc) / kMot * kMot, kSegmentMin, kSegmentMax);
    const std::uint64_t nseg = (but - debut + segment - 1) / segment;
    std::atomic<std::uint64_t> suivant{0};
    std::atomic<bool> coupe{false};
    auto travail = [&] {
        for (std::uint64_t s; (s = suivant.fetch_add(1)) < nseg;) {
            if (signal_recu) {
                coupe = true;
                return;
            }
            std::uint64_t lo = debut + s * segment, hi = std::min(but, lo + segment);
            // Segments start and end on word boundaries: no word is shared.
            primesieve::iterator it(lo, hi);
            for (std::uint64_t q = it.next_prime(); q < hi; q = it.next_prime())
                if (q & 1) mots_[q >> 7] |= 1ull << ((q >> 1) & 63);
        }
    };
    unsigned nt = static_cast<unsigned>(std::min<std::uint64_t>(nc, nseg));
    Fils fils(kPileCourte);
    fils.lancer(nt - 1, travail);
    travail();
    fils.joindre();
    if (coupe) return false;
    fin_ = but;
    return true;
}

}  // namespace premiers
