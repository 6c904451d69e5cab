// The interval listing's sieve: the numbers prime to 30 of a range, one bit
// each, sifted segment by segment with the primes of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace premiers::intervalle {

using u64 = std::uint64_t;

// Byte k of a segment stands for the 30 numbers from base + 30k on; its bit b
// for base + 30k + kReste[b], set when that number is composite or lies
// outside the range.
inline constexpr u64 kReste[8] = {1, 7, 11, 13, 17, 19, 23, 29};

class Crible30 {
public:
    // Sifts the numbers from lo to fin (5 <= lo <= fin); the table must hold
    // every prime up to the square root of fin.
    Crible30(u64 lo, u64 fin);

    // Sieves the next segment; false once the range is used up.
    bool suivant();

    u64 base() const { return base_; }
    std::size_t octets() const { return noctets_; }
    // The largest number of the range in the segment.
    u64 dernier() const { return dernier_; }
    // Word w of the segment, its set bits standing for the primes; the
    // words run to (octets() + 7) / 8, the bytes past the end all composite.
    u64 mot(std::size_t w) const;
    std::int64_t effectif() const;
    bool premier(u64 n) const;  // n in the segment, prime to 30

    // 256 KiB: a segment stays in the second-level cache, and is long enough
    // that the work of each sieving prime between two segments weighs little.
    static constexpr std::size_t kOctets = 1 << 18;

    struct Criblant {
        std::uint32_t a;  // q / 30
        std::uint32_t k;  // byte of its next multiple, from the segment's start
        std::uint8_t r;   // index of q mod 30 in kReste
        std::uint8_t j;   // index of that multiple's cofactor mod 30
    };

private:
    void joindre(u64 hi);
    // Puts a large prime whose next multiple lies in segment s or after it
    // in the bucket of that segment.
    void ranger(Criblant c, u64 s);
    // From this q / 30 on, a prime hits a segment about once at most: it
    // waits in a bucket for the segments it hits.
    static constexpr std::uint32_t kGrand = kOctets / 4;

    u64 lo_, fin_;
    u64 base_;
    std::size_t noctets_ = 0;
    u64 dernier_ = 0;
    bool premier_segment_ = true;
    std::int64_t rang_ = 0;  // the table rank of the next prime to join
    std::vector<Criblant> criblants_;  // the smaller primes, for every segment
    u64 segment_ = 0;                   // the number of the segment sieved next
    std::vector<std::vector<Criblant>> seaux_;  // by segment number, modulo their count
    std::vector<Criblant> attente_;
    std::vector<unsigned char> crible_;
};

}  // namespace premiers::intervalle
