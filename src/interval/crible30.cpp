// The interval listing's sieve: a mod-30 wheel of one bit per number, 256 KiB
// segments laid from patterns of 7 to 43, then the table's primes crossing off.
#include "crible30.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "etat.h"

namespace premiers::intervalle {

namespace {

// From the number prime to 30 of remainder kReste[j] to the next one.
constexpr u64 kPas[8] = {6, 4, 2, 4, 2, 4, 6, 2};

constexpr int indice(u64 r) {
    for (int b = 0; b < 8; ++b)
        if (kReste[b] == r) return b;
    return -1;
}

// For a prime q = 30a + kReste[r] and a multiple q * m with m = kReste[j]
// modulo 30: the bit of q * m in its byte, and the bytes from q * m to the
// next multiple q * (m + kPas[j]), less a * kPas[j].
struct Roue {
    unsigned char masque[8][8];
    unsigned char retenue[8][8];
    // The same over the first e steps of a round begun at j = 0.
    unsigned cumul[8][8];
    constexpr Roue() : masque{}, retenue{}, cumul{} {
        for (int r = 0; r < 8; ++r) {
            unsigned c = 0;
            for (int j = 0; j < 8; ++j) {
                u64 s = kReste[r] * kReste[j] % 30;
                masque[r][j] = static_cast<unsigned char>(1u << indice(s));
                retenue[r][j] = static_cast<unsigned char>((s + kReste[r] * kPas[j]) / 30);
                cumul[r][j] = c;
                c += retenue[r][j];
            }
        }
    }
};
constexpr Roue roue;
// Steps of m over the first e steps of a round: {0, 6, 10, 12, 16, 18, 22, 28}.
constexpr unsigned kDebut[8] = {0, 6, 10, 12, 16, 18, 22, 28};

// The multiples of 7 to 43 come from patterns: which of the primes of a
// pattern divide the numbers of byte k depends only on k modulo their
// product. Each pattern runs one segment past its period, so that a segment
// is always one straight run of it.
struct Motif {
    std::size_t periode;
    std::vector<unsigned char> m;
    explicit Motif(std::initializer_list<u64> q) : periode(1) {
        for (u64 x : q) periode *= x;
        m.resize(periode + Crible30::kOctets);
        for (u64 x : q) {
            // The bytes of x repeat every x bytes.
            std::vector<unsigned char> un(x);
            for (std::size_t k = 0; k < x; ++k)
                for (int b = 0; b < 8; ++b)
                    if ((30 * k + kReste[b]) % x == 0) un[k] |= static_cast<unsigned char>(1u << b);
            for (std::size_t k = 0, r = 0; k < m.size(); ++k, r = r + 1 == x ? 0 : r + 1) m[k] |= un[r];
        }
    }
    const unsigned char* a(u64 base) const { return m.data() + (base / 30) % periode; }
};
struct Motifs {
    Motif m1{7, 11, 13, 17, 19}, m2{23, 29, 31}, m3{37, 41, 43};
};
const Motifs& motifs() {
    static const Motifs m;
    return m;
}
// The first table rank sieved by crossing off: Nprem[15] = 47.
constexpr std::int64_t kPremierRang = 15;

// Crosses off the multiples of one prime in the n bytes of s; its state then
// stands for the next segment. Whole rounds of eight multiples span exactly
// q bytes, their offsets and bits fixed by the remainder R of q; the steps
// of a round are unrolled, and a state in the middle of a round enters it
// at its step.
template <int R>
inline void croiser(unsigned char* s, u64 n, std::uint32_t& ko, std::uint8_t& jo, u64 a) {
    u64 k = ko;
    unsigned j = 0;
    const u64 q = 30 * a + kReste[R];
    const u64 o1 = a * kDebut[1] + roue.cumul[R][1], o2 = a * kDebut[2] + roue.cumul[R][2],
              o3 = a * kDebut[3] + roue.cumul[R][3], o4 = a * kDebut[4] + roue.cumul[R][4],
              o5 = a * kDebut[5] + roue.cumul[R][5], o6 = a * kDebut[6] + roue.cumul[R][6],
              o7 = a * kDebut[7] + roue.cumul[R][7];
#define PREMIERS_PAS(J)                                      \
    case J:                                                  \
        if (k >= n) {                                        \
            j = J;                                           \
            break;                                           \
        }                                                    \
        s[k] |= roue.masque[R][J];                           \
        k += a * kPas[J] + roue.retenue[R][J];               \
        [[fallthrough]]
    switch (jo) {
        for (;;) {
        case 0:
            for (; k + o7 < n; k += q) {
                unsigned char* p = s + k;
                p[0] |= roue.masque[R][0];
                p[o1] |= roue.masque[R][1];
                p[o2] |= roue.masque[R][2];
                p[o3] |= roue.masque[R][3];
                p[o4] |= roue.masque[R][4];
                p[o5] |= roue.masque[R][5];
                p[o6] |= roue.masque[R][6];
                p[o7] |= roue.masque[R][7];
            }
            if (k >= n) {
                j = 0;
                break;
            }
            s[k] |= roue.masque[R][0];
            k += a * kPas[0] + roue.retenue[R][0];
            [[fallthrough]];
            PREMIERS_PAS(1);
            PREMIERS_PAS(2);
            PREMIERS_PAS(3);
            PREMIERS_PAS(4);
            PREMIERS_PAS(5);
            PREMIERS_PAS(6);
            PREMIERS_PAS(7);
        }
    }
#undef PREMIERS_PAS
    ko = static_cast<std::uint32_t>(k - n);
    jo = static_cast<std::uint8_t>(j);
}

template <class C>
inline void croiser(unsigned char* s, u64 n, C& c) {
    switch (c.r) {
    case 0: croiser<0>(s, n, c.k, c.j, c.a); break;
    case 1: croiser<1>(s, n, c.k, c.j, c.a); break;
    case 2: croiser<2>(s, n, c.k, c.j, c.a); break;
    case 3: croiser<3>(s, n, c.k, c.j, c.a); break;
    case 4: croiser<4>(s, n, c.k, c.j, c.a); break;
    case 5: croiser<5>(s, n, c.k, c.j, c.a); break;
    case 6: croiser<6>(s, n, c.k, c.j, c.a); break;
    default: croiser<7>(s, n, c.k, c.j, c.a); break;
    }
}

u64 suivant_premier_a_30(u64 m) {
    while (m % 2 == 0 || m % 3 == 0 || m % 5 == 0) ++m;
    return m;
}

}  // namespace

Crible30::Crible30(u64 lo, u64 fin)
    : lo_(lo), fin_(fin), base_(lo / 30 * 30), rang_(kPremierRang), crible_(kOctets + 8) {
    // A large prime's next multiple lies at most 6 * (q / 30) + 1 bytes
    // ahead, q below 2^32: one bucket for each segment it may fall in.
    const u64 a = (static_cast<u64>(std::sqrt(static_cast<double>(fin))) + 2) / 30;
    std::size_t nb = 2;
    while (nb < (6 * a + 1) / kOctets + 2) nb *= 2;
    seaux_.resize(nb);
    motifs();
}

void Crible30::joindre(u64 hi) {
    while (rang_ <= npmax) {
        u64 q = static_cast<u64>(Nprem[rang_]);
        if (q * q > hi) break;
        // The first multiple q * m at least the segment's start, and at
        // least q * q (smaller multiples have a smaller prime factor), with m
        // prime to 30.
        u64 m = q;
        if (q * q < base_) m = suivant_premier_a_30((base_ + q - 1) / q);
        Criblant c{static_cast<std::uint32_t>(q / 30), static_cast<std::uint32_t>((q * m - base_) / 30),
                   static_cast<std::uint8_t>(indice(q % 30)), static_cast<std::uint8_t>(indice(m % 30))};
        if (c.a < kGrand) criblants_.push_back(c);
        else ranger(c, segment_);
        ++rang_;
    }
}

void Crible30::ranger(Criblant c, u64 s) {
    // c.k counts from the start of segment s; every segment but the last is
    // kOctets long.
    s += c.k / kOctets;
    c.k %= kOctets;
    seaux_[s & (seaux_.size() - 1)].push_back(c);
}

bool Crible30::suivant() {
    if (!premier_segment_) base_ += 30 * noctets_;
    if (base_ > fin_) return false;
    const std::size_t n = static_cast<std::size_t>(std::min<u64>(kOctets, (fin_ - base_) / 30 + 1));
    noctets_ = n;
    dernier_ = std::min(fin_, base_ + 30 * n - 1);
    joindre(dernier_);

    unsigned char* s = crible_.data();
    const Motifs& mo = motifs();
    {
        const unsigned char* m1 = mo.m1.a(base_);
        const unsigned char* m2 = mo.m2.a(base_);
        const unsigned char* m3 = mo.m3.a(base_);
        for (std::size_t k = 0; k < n; ++k) s[k] = m1[k] | m2[k] | m3[k];
    }
    // The patterns mark 7 to 29 (in the numbers' byte 0) and 31 to 43 (byte
    // 1) themselves.
    if (base_ == 0) s[0] &= static_cast<unsigned char>(~0xFEu);
    if (base_ <= 30 && base_ + 30 * n > 30) s[1 - base_ / 30] &= static_cast<unsigned char>(~0x0Fu);
    for (Criblant& c : criblants_) croiser(s, n, c);
    // The large primes waiting for this segment: each crosses off its
    // multiples here, then waits for the segment of its next one.
    std::vector<Criblant>& seau = seaux_[segment_ & (seaux_.size() - 1)];
    attente_.swap(seau);
    for (Criblant& c : attente_) {
        croiser(s, n, c);
        ranger(c, segment_ + 1);
    }
    attente_.clear();
    // Numbers outside the range, at either end, count as composite.
    if (premier_segment_)
        for (int b = 0; b < 8; ++b)
            if (base_ + kReste[b] < lo_) s[0] |= static_cast<unsigned char>(1u << b);
    for (int b = 0; b < 8; ++b)
        if (base_ + 30 * (n - 1) + kReste[b] > fin_) s[n - 1] |= static_cast<unsigned char>(1u << b);
    std::memset(s + n, 0xFF, 8);
    premier_segment_ = false;
    ++segment_;
    return true;
}

u64 Crible30::mot(std::size_t w) const {
    u64 x;
    std::memcpy(&x, crible_.data() + 8 * w, 8);
    return ~x;
}

namespace {

// Built twice, with and without the processor's own bit count; the loader
// picks the one the processor can run.
__attribute__((target_clones("popcnt", "default")))
std::int64_t compter_bits(const unsigned char* s, std::size_t nm) {
    std::int64_t t = 0;
    for (std::size_t w = 0; w < nm; ++w) {
        u64 x;
        std::memcpy(&x, s + 8 * w, 8);
        t += __builtin_popcountll(~x);
    }
    return t;
}

}  // namespace

std::int64_t Crible30::effectif() const {
    const std::size_t nm = (noctets_ + 7) / 8;
    return compter_bits(crible_.data(), nm);
}

bool Crible30::premier(u64 n) const {
    u64 d = n - base_;
    return !(crible_[d / 30] >> indice(d % 30) & 1);
}

}  // namespace premiers::intervalle
