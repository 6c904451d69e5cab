// Growable array of 64-bit integers kept in one mapping that grows in place,
// so a table of hundreds of millions of primes never needs a copy to grow.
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

    std::int64_t& operator[](std::int64_t r) { return d_[r]; }
    const std::int64_t& operator[](std::int64_t r) const { return d_[r]; }
    std::int64_t size() const { return static_cast<std::int64_t>(n_); }
    const std::int64_t* data() const { return d_; }
    std::int64_t* donnees() { return d_; }

    // Appends one slot holding v. Throws std::bad_alloc when the memory
    // allowed to the process cannot hold the grown array.
    void push_back(std::int64_t v) {
        if (n_ == cap_) grandir(n_ + 1);
        d_[n_++] = v;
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

    // How many more slots the memory the process can still have would hold.
    std::int64_t place() const;
    // Slots mapped and not filled yet: memory the table will take as it fills.
    std::uint64_t non_remplis() const { return cap_ - n_; }

private:
    void grandir(std::size_t n);
    bool essayer(std::size_t cap);
    std::int64_t* d_ = nullptr;
    std::size_t n_ = 0;
    std::size_t cap_ = 0;
};

}  // namespace premiers
