// The parsing of runs of list entries for the load, the scalar way and the
// 16-byte one, and the choice of the way at run time.
#include "analyse.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace premiers::analyse {

// The 32- and 64-byte way, built for processors that have it.
namespace avx2 {
bool disponible();
Mots compter_mots(const char* b, std::size_t q, std::size_t fin, bool avant_blanc);
Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max);
}  // namespace avx2

namespace {

using octets::blanc;

// The words that start in b[q..fin), one byte at a time; m as far as q.
Mots compter_octets(const char* b, std::size_t q, std::size_t fin, bool avant_blanc, Mots m) {
    for (; q < fin; ++q) {
        const bool bl = blanc(b[q]);
        if (!bl && avant_blanc) {
            ++m.nombre;
            m.dernier = q;
        }
        avant_blanc = bl;
    }
    return m;
}

#if defined(__SSE2__)
// The bits set in x < 2^16, without the call a target lacking the
// instruction makes for std::popcount.
inline unsigned bits16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

// Bit i set where b[i] is white space, for the 16 bytes at b: a blank, or
// a byte from 9 to 13.
inline unsigned blancs16(const char* b) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i espace = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    const __m128i y = _mm_sub_epi8(x, _mm_set1_epi8(9));
    const __m128i controle = _mm_cmpeq_epi8(_mm_min_epu8(y, _mm_set1_epi8(4)), y);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(espace, controle)));
}

Mots compter_sse2(const char* b, std::size_t q, std::size_t fin, bool avant_blanc) {
    Mots m;
    m.dernier = fin;
    for (; q + 16 <= fin; q += 16) {
        const unsigned bl = blancs16(b + q);
        // A word starts on a byte that is not white space behind one that is.
        const unsigned debuts = ~bl & ((bl << 1) | (avant_blanc ? 1u : 0u)) & 0xFFFFu;
        if (debuts != 0) {
            m.nombre += bits16(debuts);
            m.dernier = q + static_cast<std::size_t>(31 - __builtin_clz(debuts));
        }
        avant_blanc = (bl >> 15) != 0;
    }
    return compter_octets(b, q, fin, avant_blanc, m);
}
#endif

Lues lire_scalaire(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max) {
    Lues r;
    r.fin = q;
    while (r.nombre < max) {
        while (q < n && blanc(b[q])) ++q;
        std::size_t e;
        const std::int64_t x = lire_entree(b, q, n, eof, e);
        if (x < 0) break;
        out[r.nombre++] = x;
        q = e;
        r.fin = e;
    }
    return r;
}

Voie choisir() {
    if (avx2::disponible()) return Voie::kAvx2;
#if defined(__SSE2__)
    return Voie::kSse2;
#else
    return Voie::kScalaire;
#endif
}

}  // namespace

bool disponible(Voie v) {
    switch (v) {
        case Voie::kScalaire: return true;
#if defined(__SSE2__)
        case Voie::kSse2: return true;
#endif
        case Voie::kAvx2: return avx2::disponible();
        default: return false;
    }
}

Voie meilleure() {
    static const Voie v = choisir();
    return v;
}

Mots compter_mots(Voie v, const char* b, std::size_t q, std::size_t fin, bool avant_blanc) {
    if (v == Voie::kAvx2 && avx2::disponible()) return avx2::compter_mots(b, q, fin, avant_blanc);
#if defined(__SSE2__)
    if (v != Voie::kScalaire) return compter_sse2(b, q, fin, avant_blanc);
#endif
    Mots m;
    m.dernier = fin;
    return compter_octets(b, q, fin, avant_blanc, m);
}

Lues lire_entrees(Voie v, const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out,
                  std::size_t max) {
    if (v == Voie::kAvx2 && avx2::disponible()) return avx2::lire_entrees(b, q, n, eof, out, max);
    return lire_scalaire(b, q, n, eof, out, max);
}

// What the 32-byte way leaves near the end of the buffer, or at an entry
// it does not read itself, is read here.
namespace scalaire {
Lues lire_entrees(const char* b, std::size_t q, std::size_t n, bool eof, std::int64_t* out, std::size_t max) {
    return lire_scalaire(b, q, n, eof, out, max);
}
Mots compter_octets(const char* b, std::size_t q, std::size_t fin, bool avant_blanc, Mots m) {
    return premiers::analyse::compter_octets(b, q, fin, avant_blanc, m);
}
}  // namespace scalaire

}  // namespace premiers::analyse
