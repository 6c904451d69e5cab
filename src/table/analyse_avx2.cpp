// The parsing of runs of list entries 32 and 64 bytes at a time, with AVX2,
// for processors that have it; every doubtful entry is left to the scalar way.
#include "analyse.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PREMIERS_AVX2 1
#define CIBLE __attribute__((target("avx2,bmi,bmi2,popcnt")))
#endif

namespace premiers::analyse {

namespace scalaire {
Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max);
Mots compter_octets(const char* b, std::size_t q, std::size_t fin, bool avant_blanc, Mots m);
}  // namespace scalaire

namespace avx2 {

#if defined(PREMIERS_AVX2)

bool disponible() {
    static const bool oui = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return oui;
}

namespace {

// Bit i set where byte i of x is white space: a blank, or a byte from 9 to 13.
CIBLE inline u32 blancs32(__m256i x) {
    const __m256i espace = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '));
    const __m256i y = _mm256_sub_epi8(x, _mm256_set1_epi8(9));
    const __m256i controle = _mm256_cmpeq_epi8(_mm256_min_epu8(y, _mm256_set1_epi8(4)), y);
    return static_cast<u32>(_mm256_movemask_epi8(_mm256_or_si256(espace, controle)));
}

// Bit i set where byte i of x is a digit.
CIBLE inline u32 chiffres32(__m256i x) {
    const __m256i y = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    return static_cast<u32>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(y, _mm256_set1_epi8(9)), y)));
}

CIBLE inline __m256i charger32(const char* b) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)); }

// The white space of the 64 bytes at b, bit i for b[i].
CIBLE inline u64 blancs64(const char* b) {
    return static_cast<u64>(blancs32(charger32(b))) | (static_cast<u64>(blancs32(charger32(b + 32))) << 32);
}

// The value of 16 digits, each as 0 to 9 in a byte of y, the first in byte
// 0: pairs, fours and eights of digits joined by multiply-adds.
CIBLE inline u64 valeur16(__m128i y) {
    const __m128i deux = _mm_maddubs_epi16(y, _mm_set_epi8(1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10));
    const __m128i quatre = _mm_madd_epi16(deux, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
    const __m128i serres = _mm_packus_epi32(quatre, quatre);
    const __m128i huit = _mm_madd_epi16(serres, _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
    const u64 haut = static_cast<u32>(_mm_cvtsi128_si32(huit));
    const u64 bas = static_cast<u32>(_mm_extract_epi32(huit, 1));
    return haut * 100000000 + bas;
}

// For d from 0 to 16, the shuffle that moves the first d of 16 bytes to
// the end, zeros before them: byte i takes byte i - (16 - d), none when
// that is negative (an index with its high bit set).
struct Decalages {
    alignas(16) signed char m[17][16];
    constexpr Decalages() : m{} {
        for (int d = 0; d <= 16; ++d)
            for (int i = 0; i < 16; ++i) m[d][i] = static_cast<signed char>(i - (16 - d) < 0 ? -1 : i - (16 - d));
    }
};
constexpr Decalages kDecalages;

// The value of the d digits at b (1 <= d <= 19): up to 16 of them moved to
// the end of 16 bytes, zeros before them; the first d - 16 of more taken
// apart. The 16 bytes at b, and those before the end of the digits, may be
// read.
CIBLE inline u64 valeur(const char* b, unsigned d) {
    const __m128i zero = _mm_set1_epi8('0');
    if (d <= 16) {
        const __m128i y = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), zero);
        const __m128i rang = _mm_load_si128(reinterpret_cast<const __m128i*>(kDecalages.m[d]));
        return valeur16(_mm_shuffle_epi8(y, rang));
    }
    u64 tete = 0;
    for (unsigned i = 0; i < d - 16; ++i) tete = tete * 10 + static_cast<unsigned>(b[i] - '0');
    const __m128i y = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + d - 16)), zero);
    return tete * 10000000000000000ull + valeur16(y);
}

// The digits of the 64 bytes at b, bit i for b[i].
CIBLE inline u64 chiffres64(const char* b) {
    return static_cast<u64>(chiffres32(charger32(b))) | (static_cast<u64>(chiffres32(charger32(b + 32))) << 32);
}

}  // namespace

CIBLE Mots compter_mots(const char* b, std::size_t q, std::size_t fin, bool avant_blanc) {
    Mots m;
    m.dernier = fin;
    u64 retenue = avant_blanc ? 1 : 0;
    for (; q + 64 <= fin; q += 64) {
        const u64 bl = blancs64(b + q);
        // A word starts on a byte that is not white space behind one that is.
        const u64 debuts = ~bl & ((bl << 1) | retenue);
        if (debuts != 0) {
            m.nombre += __builtin_popcountll(debuts);
            m.dernier = q + static_cast<std::size_t>(63 - __builtin_clzll(debuts));
        }
        retenue = bl >> 63;
    }
    return scalaire::compter_octets(b, q, fin, retenue != 0, m);
}

CIBLE Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max) {
    constexpr u64 kMax = static_cast<u64>(std::numeric_limits<std::int64_t>::max());
    Lues r;
    r.fin = q;
    // The words that start in a block of 64 bytes, in order. The masks of
    // the block behind it say where a word that runs over the block's end
    // ends, and the digits of a word are read from the 16 bytes at its start
    // or before its end: the blocks stop 128 bytes before the end of the
    // buffer. The first word may start at q itself.
    u64 retenue = 1;
    std::size_t c = q;
    if (c + 128 <= n) {
        u64 bl = blancs64(b + c), ch = chiffres64(b + c);
        for (; c + 128 <= n; c += 64) {
            const u64 bl2 = blancs64(b + c + 64), ch2 = chiffres64(b + c + 64);
            u64 debuts = ~bl & ((bl << 1) | retenue);
            retenue = bl >> 63;
            while (debuts != 0) {
                if (r.nombre == max) return r;
                const unsigned i = static_cast<unsigned>(__builtin_ctzll(debuts));
                debuts = _blsr_u64(debuts);
                // The masks from byte i on, the next block's bits behind
                // (a shift by 64 - i in two steps, as i may be 0).
                const u64 chiffres = (ch >> i) | ((ch2 << 1) << (63 - i));
                const u64 blancs = (bl >> i) | ((bl2 << 1) << (63 - i));
                // 1 to 19 digits, then white space; anything else is the
                // scalar way's to judge.
                const unsigned d = static_cast<unsigned>(__builtin_ctzll(~chiffres | (1ull << 63)));
                if (d == 0 || d > octets::kChiffresMax || ((blancs >> d) & 1) == 0) goto reste;
                const std::size_t p = c + i;
                const u64 v = valeur(b + p, d);
                if (d == octets::kChiffresMax && (v < 1000000000000000000ull || v > kMax)) goto reste;
                out[r.nombre++] = static_cast<std::int64_t>(v);
                r.fin = p + d;
            }
            bl = bl2;
            ch = ch2;
        }
    }
reste:
    // Every word that starts before c was read, up to r.fin: the next one
    // lies behind it.
    const Lues s = scalaire::lire_entrees(b, r.fin, n, eof, out + r.nombre, max - r.nombre);
    if (s.nombre > 0) r.fin = s.fin;
    r.nombre += s.nombre;
    return r;
}

#else

bool disponible() { return false; }
Mots compter_mots(const char* b, std::size_t q, std::size_t fin, bool avant_blanc) {
    Mots m;
    m.dernier = fin;
    return scalaire::compter_octets(b, q, fin, avant_blanc, m);
}
Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max) {
    return scalaire::lire_entrees(b, q, n, eof, out, max);
}

#endif

}  // namespace avx2

}  // namespace premiers::analyse
