// The digits and the white space of the list file and of the typed answers:
// the one test of each, and the reading of a run of digits eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "entiers.h"

namespace premiers::octets {

// White space: a blank, or a byte from 9 to 13 (tab, line feed, vertical
// tab, form feed, return), as isspace says in the "C" locale. A char or an
// unsigned char is taken as it comes; a byte above 127 is neither.
constexpr bool blanc(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool chiffre(int c) { return c >= '0' && c <= '9'; }

// An entry of the list has at most this many digits: 10^19 - 1 fits in 64
// bits unsigned, and every signed 64-bit value has at most 19 digits.
constexpr unsigned kChiffresMax = 19;

// The decimal reader of the program's texts: the run of digits at b, within
// its n bytes and of at most max digits, read one byte at a time: how many
// digits it has, their value in v (which does not wrap for max up to
// kChiffresMax: 10^19 < 2^64).
inline std::size_t lire_decimal(const char* b, std::size_t n, u64& v, std::size_t max = kChiffresMax) {
    std::size_t d = 0;
    v = 0;
    while (d < n && d < max && chiffre(b[d])) v = v * 10 + static_cast<unsigned>(b[d++] - '0');
    return d;
}

constexpr u64 kPuissances[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Eight bytes of the text, the first one in the lowest byte.
inline u64 huit(const char* b) {
    u64 w;
    std::memcpy(&w, b, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// How many of the bytes of w, from the lowest, are digits before the first
// that is not (0 to 8). A byte of w is a digit when its high half is 3 and
// its low half below 10, so that adding 6 leaves the high half at 3; the
// carries of that addition start at a byte that is no digit, and only reach
// bytes behind it.
inline unsigned en_tete(u64 w) {
    constexpr u64 kHaut = 0xF0F0F0F0F0F0F0F0ull, kTrois = 0x3030303030303030ull;
    const u64 z = ((w & kHaut) ^ kTrois) | (((w + 0x0606060606060606ull) & kHaut) ^ kTrois);
    // The high bit of each byte of z that is not 0.
    const u64 nz = (((z & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | z) & 0x8080808080808080ull;
    return nz == 0 ? 8 : static_cast<unsigned>(std::countr_zero(nz)) / 8;
}

// The value of the first d digits of w (1 <= d <= 8): moved to the top, so
// that zeros stand before them, then pairs, fours and eights of digits
// joined in a few multiplications.
inline u64 valeur(u64 w, unsigned d) {
    w = (w << (8 * (8 - d))) & 0x0F0F0F0F0F0F0F0Full;
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFull;
}

// The run of digits at b, whose 24 bytes may all be read: how many digits
// it has (0 to 19, or 20 for a run of 20 or more) and, up to 19, their value
// in v (it does not wrap: 10^19 < 2^64).
inline unsigned lire_24(const char* b, u64& v) {
    const u64 w0 = huit(b);
    const unsigned d0 = en_tete(w0);
    if (d0 < 8) {
        v = d0 > 0 ? valeur(w0, d0) : 0;
        return d0;
    }
    v = valeur(w0, 8);
    const u64 w1 = huit(b + 8);
    const unsigned d1 = en_tete(w1);
    if (d1 < 8) {
        if (d1 > 0) v = v * kPuissances[d1] + valeur(w1, d1);
        return 8 + d1;
    }
    v = v * 100000000 + valeur(w1, 8);
    const u64 w2 = huit(b + 16);
    const unsigned d2 = en_tete(w2);
    if (d2 > kChiffresMax - 16) return kChiffresMax + 1;
    if (d2 > 0) v = v * kPuissances[d2] + valeur(w2, d2);
    return 16 + d2;
}

}  // namespace premiers::octets
