// The growable array behind the prime table: an anonymous mapping that mremap
// enlarges by doubling, moving pages instead of copying them.
#include "tableau.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace premiers {

namespace {
constexpr std::size_t kMin = 512;  // slots: one 4 KiB page
}

Tableau::Tableau(std::size_t n) {
    if (n > 0) grandir(n);
    n_ = n;
    if (n > 0) std::memset(d_, 0, n * sizeof(std::int64_t));
}

Tableau::~Tableau() {
    if (d_) munmap(d_, cap_ * sizeof(std::int64_t));
}

void Tableau::grandir(std::size_t n) {
    std::size_t cap = std::max({n, cap_ * 2, kMin});
    void* p;
    if (d_ == nullptr)
        p = mmap(nullptr, cap * sizeof(std::int64_t), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    else
        p = mremap(d_, cap_ * sizeof(std::int64_t), cap * sizeof(std::int64_t),
                   MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
        // Doubling may ask for far more than the last slots need: try the
        // exact size before giving up.
        if (cap > n) {
            if (d_ == nullptr)
                p = mmap(nullptr, n * sizeof(std::int64_t), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            else
                p = mremap(d_, cap_ * sizeof(std::int64_t), n * sizeof(std::int64_t),
                           MREMAP_MAYMOVE);
            cap = n;
        }
        if (p == MAP_FAILED) throw std::bad_alloc();
    }
    d_ = static_cast<std::int64_t*>(p);
    cap_ = cap;
}

}  // namespace premiers
