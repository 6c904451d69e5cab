// The parsing of runs of list entries in a buffer, for the load: a scalar way
// always built, and SIMD ways chosen at run time where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "chiffres.h"
#include "entiers.h"

namespace premiers::analyse {

// The ways; each gives the same results as the scalar one on every input.
enum class Voie {
    kScalaire,  // a byte, or eight bytes, at a time
    kSse2,      // 16 bytes at a time (every x86-64 processor)
    kAvx2,      // 32 and 64 bytes at a time
};
bool disponible(Voie v);
Voie meilleure();  // the fastest one available, decided once

// The entry whose first byte is b[q], in the buffer b[0..n): its value, or -1
// when it is not 1 to 19 digits ended by white space, or by the end of the
// buffer when eof says the file ends there; 19 digits must make a 64-bit
// value without a leading zero. e is left behind its last digit.
inline std::int64_t lire_entree(const char* b, std::size_t q, std::size_t n, bool eof, std::size_t& e) {
    constexpr u64 kMax = static_cast<u64>(std::numeric_limits<std::int64_t>::max());
    constexpr u64 kPlancher19 = 1000000000000000000ull;
    if (q + 24 <= n) {
        // The 24 bytes hold 19 digits and the byte behind them, or show a
        // 20th digit.
        u64 v;
        const unsigned k = octets::lire_24(b + q, v);
        e = q + k;
        if (k == 0 || k > octets::kChiffresMax || !octets::blanc(b[e])) return -1;
        if (k == octets::kChiffresMax && (v < kPlancher19 || v > kMax)) return -1;
        return static_cast<std::int64_t>(v);
    }
    u64 v = 0;
    const std::size_t k = octets::lire_decimal(b + q, n - q, v, octets::kChiffresMax + 1);
    const std::size_t d = q + k;
    e = d;
    if (k == 0 || k > octets::kChiffresMax) return -1;
    if (d < n ? !octets::blanc(b[d]) : !eof) return -1;
    if (k == octets::kChiffresMax && (v < kPlancher19 || v > kMax)) return -1;
    return static_cast<std::int64_t>(v);
}

// The words (runs of bytes that are not white space) that start in
// b[q..fin): how many, and where the last one starts (fin when none). A word
// starts at q itself when avant_blanc, else only behind white space.
struct Mots {
    std::int64_t nombre = 0;
    std::size_t dernier = 0;
};
Mots compter_mots(Voie v, const char* b, std::size_t q, std::size_t fin, bool avant_blanc);
inline Mots compter_mots(const char* b, std::size_t q, std::size_t fin, bool avant_blanc) {
    return compter_mots(meilleure(), b, q, fin, avant_blanc);
}

// The entries that follow one another from b[q] on in b[0..n), each behind
// its white space and read as lire_entree says, up to max of them: their
// values go to out[0..nombre). The reading stops before the first one that
// is not an entry (or at the end of the buffer); fin is left behind the
// digits of the last one read (q when none).
struct Lues {
    std::size_t nombre = 0;
    std::size_t fin = 0;
};
Lues lire_entrees(Voie v, const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out,
                  std::size_t max);
inline Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out,
                         std::size_t max) {
    return lire_entrees(meilleure(), b, q, n, eof, out, max);
}

}  // namespace premiers::analyse
