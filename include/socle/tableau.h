// Growable array of non-negative integers kept in one mapping that grows in
// place, so a table of hundreds of millions of primes never needs a copy to grow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace premiers {

// Bytes of memory the process may still take: what the system, its control
// group and its address-space limit leave, less a reserve for the rest.
std::uint64_t memoire_libre();

// Memory promised to a file held in memory (the list on a tmpfs, whose pages
// the memory limits count as the process's own): left out of memoire_libre,
// so that the table's growth never takes what the list was allowed to grow
// into. 0 when no such file grows.
void promettre_au_fichier(std::uint64_t octets);
std::uint64_t promis_au_fichier();

class Tableau {
public:
    explicit Tableau(std::size_t n = 0);
    ~Tableau();
    Tableau(const Tableau&) = delete;
    Tableau& operator=(const Tableau&) = delete;

    // The slots are 32-bit words while every value set fits in one (the
    // primes below 2^32: the first 203 million), 64-bit ones from the first
    // value that does not: half the memory, which the system clears before
    // the first touch, for every table of up to 203 million primes.
    std::int64_t operator[](std::int64_t r) const {
        return large_ ? static_cast<const std::int64_t*>(d_)[r] : static_cast<const std::uint32_t*>(d_)[r];
    }
    // Sets slot r to v >= 0. Throws std::bad_alloc when the memory allowed
    // cannot hold the table with slots wide enough for v.
    void poser(std::int64_t r, std::int64_t v) {
        tenir(v);
        if (large_) static_cast<std::int64_t*>(d_)[r] = v;
        else static_cast<std::uint32_t*>(d_)[r] = static_cast<std::uint32_t>(v);
    }
    // Slots wide enough for values up to v (the table may move). Throws
    // std::bad_alloc like poser, the table left as it was.
    void tenir(std::int64_t v) {
        if (!large_ && v > kEtroitMax) elargir();
    }
    // Slots r, r + 1, ... set to the n values of v, in increasing order,
    // none above what tenir was last given: many threads at once may each
    // fill slots of their own.
    void copier(std::int64_t r, const std::int64_t* v, std::size_t n);
    // The first rank of [de, a] whose value is above x, a + 1 when there is
    // none; the values of [de, a] in increasing order.
    std::int64_t premier_au_dessus(std::int64_t de, std::int64_t a, std::int64_t x) const;

    std::int64_t size() const { return static_cast<std::int64_t>(n_); }
    // Where slot r lies, and the bytes a slot takes (the threads that make
    // the pages ready ahead of the slots' filling).
    char* octets(std::int64_t r) { return static_cast<char*>(d_) + static_cast<std::size_t>(r) * largeur(); }
    std::size_t largeur() const { return large_ ? sizeof(std::int64_t) : sizeof(std::uint32_t); }
    const void* adresse() const { return d_; }

    // Appends one slot holding v. Throws std::bad_alloc when the memory
    // allowed to the process cannot hold the grown array.
    void push_back(std::int64_t v) {
        tenir(v);
        if (n_ == cap_) grandir(n_ + 1);
        poser(static_cast<std::int64_t>(n_), v);
        ++n_;
    }
    // Makes room for n slots without changing the size.
    void reserve(std::size_t n) {
        if (n > cap_) grandir(n);
    }

    // At least n slots, the new ones 0. Throws std::bad_alloc like push_back.
    void agrandir(std::size_t n) {
        if (n > n_) {
            reserve(n);
            n_ = n;
        }
    }

    // How many more slots the memory the process can still have would hold,
    // each reckoned at 64 bits and the widening of the slots mapped put
    // aside: what a table of 64-bit slots would be allowed.
    std::int64_t place() const;
    // Slots mapped and not filled yet: memory the table will take as it fills.
    std::uint64_t non_remplis() const { return cap_ - n_; }
    // The bytes the table may still take without growing its mapping: the
    // slots not filled yet at 64 bits, and the widening of the others.
    std::uint64_t octets_a_venir() const;

private:
    static constexpr std::int64_t kEtroitMax = 0xffffffffll;
    void grandir(std::size_t n);
    bool essayer(std::size_t cap);
    void elargir();
    void* d_ = nullptr;
    std::size_t n_ = 0;
    std::size_t cap_ = 0;
    bool large_ = false;
};

}  // namespace premiers
