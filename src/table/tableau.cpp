// The growable array behind the prime table: an anonymous mapping that mremap
// enlarges by doubling, moving pages instead of copying them.
#include "tableau.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace premiers {

namespace {
constexpr std::size_t kMin = 512;  // slots: one 4 KiB page
// Left free for everything else the program holds (buffers, sieve, numbers).
constexpr std::uint64_t kReserve = 64ull << 20;

std::uint64_t lire_nombre(const char* chemin, const char* cle) {
    std::FILE* f = std::fopen(chemin, "r");
    if (!f) return std::numeric_limits<std::uint64_t>::max();
    char ligne[256];
    std::uint64_t x = std::numeric_limits<std::uint64_t>::max();
    std::size_t lc = cle ? std::strlen(cle) : 0;
    while (std::fgets(ligne, sizeof ligne, f)) {
        if (cle && std::strncmp(ligne, cle, lc) != 0) continue;
        unsigned long long v;
        if (std::sscanf(ligne + lc, "%llu", &v) == 1) x = v;
        break;
    }
    std::fclose(f);
    return x;
}
constexpr std::uint64_t kSans = std::numeric_limits<std::uint64_t>::max();

// What the limit in dossier/fichier_max leaves above the use in
// dossier/fichier_courant, for dossier and each folder above it up to base.
std::uint64_t reste_hierarchie(const std::string& base, std::string chemin, const char* fichier_max,
                               const char* fichier_courant, const char* cle_cache) {
    std::uint64_t reste = kSans;
    for (;;) {
        std::string d = base + (chemin == "/" ? "" : chemin);
        std::uint64_t m = lire_nombre((d + "/" + fichier_max).c_str(), nullptr);
        std::uint64_t c = lire_nombre((d + "/" + fichier_courant).c_str(), nullptr);
        // The use counts file pages the system takes back when it needs them.
        std::uint64_t cache = lire_nombre((d + "/memory.stat").c_str(), cle_cache);
        if (cache != kSans && cache < c) c -= cache;
        if (m != kSans && c != kSans) reste = std::min(reste, m > c ? m - c : 0);
        if (chemin.empty() || chemin == "/") break;
        std::size_t q = chemin.rfind('/');
        chemin = q == 0 || q == std::string::npos ? "/" : chemin.substr(0, q);
    }
    return reste;
}

// /proc/self/cgroup names the group of each hierarchy: "0::/path" for the
// unified one (version 2), "n:memory,...:/path" for the memory controller of
// version 1.
std::uint64_t reste_cgroupes() {
    std::uint64_t reste = kSans;
    std::FILE* f = std::fopen("/proc/self/cgroup", "r");
    bool vu = false;
    if (f) {
        char ligne[4096];
        while (std::fgets(ligne, sizeof ligne, f)) {
            std::string l(ligne);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            std::size_t a = l.find(':'), b = a == std::string::npos ? a : l.find(':', a + 1);
            if (b == std::string::npos) continue;
            std::string ctrl = l.substr(a + 1, b - a - 1), chemin = l.substr(b + 1);
            if (ctrl.empty() && l.compare(0, a, "0") == 0) {
                reste = std::min(reste, reste_hierarchie("/sys/fs/cgroup", chemin, "memory.max", "memory.current",
                                                         "inactive_file "));
                vu = true;
            } else if (("," + ctrl + ",").find(",memory,") != std::string::npos) {
                reste = std::min(reste, reste_hierarchie("/sys/fs/cgroup/memory", chemin,
                                                         "memory.limit_in_bytes", "memory.usage_in_bytes",
                                                         "total_inactive_file "));
                vu = true;
            }
        }
        std::fclose(f);
    }
    if (!vu) reste = reste_hierarchie("/sys/fs/cgroup", "/", "memory.max", "memory.current", "inactive_file ");
    return reste;
}

}  // namespace

std::uint64_t memoire_libre() {
    std::uint64_t libre = std::numeric_limits<std::uint64_t>::max();
    // Physical memory the system can still give without swapping.
    std::uint64_t kb = lire_nombre("/proc/meminfo", "MemAvailable:");
    if (kb != std::numeric_limits<std::uint64_t>::max()) libre = kb * 1024;
    // The limits of the process's own control group and of those above it.
    libre = std::min(libre, reste_cgroupes());
    // The address-space limit (ulimit -v) against what the process maps now.
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        std::uint64_t pages = lire_nombre("/proc/self/statm", nullptr);
        std::uint64_t vm = pages == std::numeric_limits<std::uint64_t>::max()
                               ? 0
                               : pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        libre = std::min<std::uint64_t>(libre, rl.rlim_cur > vm ? rl.rlim_cur - vm : 0);
    }
    return libre > kReserve ? libre - kReserve : 0;
}

std::int64_t Tableau::place() const {
    std::uint64_t m = memoire_libre() / sizeof(std::int64_t);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(m, 1ull << 60)) +
           static_cast<std::int64_t>(cap_ - n_);
}

Tableau::Tableau(std::size_t n) {
    if (n > 0) {
        // The first page whatever the memory left says: the table exists
        // from the program's start, under the tightest limit, and only its
        // growth is refused, request by request, with the notice.
        std::size_t cap = std::max(n, kMin);
        void* p = mmap(nullptr, cap * sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        d_ = static_cast<std::int64_t*>(p);
        cap_ = cap;
    }
    n_ = n;
    if (n > 0) std::memset(d_, 0, n * sizeof(std::int64_t));
}

Tableau::~Tableau() {
    if (d_) munmap(d_, cap_ * sizeof(std::int64_t));
}

bool Tableau::essayer(std::size_t cap) {
    std::size_t octets = cap * sizeof(std::int64_t), avant = cap_ * sizeof(std::int64_t);
    // Only the growth is new memory: mremap moves the pages already filled.
    if (octets - avant > memoire_libre()) return false;
    void* p = d_ == nullptr
                  ? mmap(nullptr, octets, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                  : mremap(d_, avant, octets, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    // Large pages where the system gives them: a table of hundreds of
    // millions of slots then costs a few hundred page faults, not millions.
    if (octets >= (2u << 20)) madvise(p, octets, MADV_HUGEPAGE);
    d_ = static_cast<std::int64_t*>(p);
    cap_ = cap;
    return true;
}

void Tableau::grandir(std::size_t n) {
    // Doubling keeps pushes cheap; near the memory limit, smaller steps.
    std::size_t voulu = std::max({n, cap_ * 2, kMin});
    if (essayer(voulu)) return;
    if (essayer(std::max(n, cap_ + cap_ / 8))) return;
    // Never a step of a few slots: each step costs a look at the memory left.
    if (essayer(std::max(n, cap_ + std::max<std::size_t>(cap_ / 64, 8 * kMin)))) return;
    if (essayer((n + kMin - 1) / kMin * kMin)) return;
    throw std::bad_alloc();
}

}  // namespace premiers
