// The growable array behind the prime table: an anonymous mapping that mremap
// enlarges by doubling, moving pages instead of copying them.
#include "tableau.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "systeme.h"

namespace premiers {

namespace {
constexpr std::size_t kMin = 512;  // slots: one 4 KiB page
// Left free for everything else the program holds (buffers, sieve, numbers).
constexpr std::uint64_t kReserve = 64ull << 20;
constexpr std::uint64_t kSans = std::numeric_limits<std::uint64_t>::max();
// A cgroup limit at or above this is no limit (version 1 writes "unlimited"
// as the largest multiple of the page size).
constexpr std::uint64_t kIllimite = 1ull << 60;

// The limits are read from files of /proc and /sys. A descriptor limit may
// leave none to open them later, when the table grows: each is opened at the
// start, kept open when the descriptors allow it, and read again by pread.
// Where a file can be read neither way, its value at the start is carried
// forward by the process's own growth since then (its peak resident size):
// the use it gives is never below the true one by more than what other
// processes took meanwhile.
struct Fichier {
    std::string chemin;
    const char* cle = nullptr;  // the line's key, or the first number
    int fd = -1;                // kept open, or -1
    std::uint64_t depart = kSans;

    std::uint64_t lire() const {
        char b[8192];
        ssize_t n = -1;
        if (fd >= 0) {
            n = systeme::lire_a(fd, b, sizeof b - 1, 0);
        } else {
            int f = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
            if (f >= 0) {
                n = systeme::lire_a(f, b, sizeof b - 1, 0);
                ::close(f);
            }
        }
        if (n < 0) return kSans;
        b[n] = 0;
        const char* l = b;
        std::size_t lc = cle ? std::strlen(cle) : 0;
        while (cle && l && std::strncmp(l, cle, lc) != 0) {
            l = std::strchr(l, '\n');
            if (l) ++l;
        }
        if (!l) return kSans;
        unsigned long long v;
        if (std::sscanf(l + lc, "%llu", &v) != 1) return kSans;
        return v;
    }
};

// The peak resident size of the process, in bytes.
std::uint64_t pic() {
    struct rusage ru;
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
}

struct Groupe {
    Fichier limite, usage, cache;  // the use counts file pages the system takes back
};

struct Sources {
    Fichier disponible{"/proc/meminfo", "MemAvailable:"};
    Fichier statm{"/proc/self/statm", nullptr};
    std::vector<Groupe> groupes;  // the levels with a limit, the process's and those above
    std::uint64_t pic_depart = 0;
    bool garder = false;

    void ouvrir(Fichier& f) {
        if (garder) {
            f.fd = ::open(f.chemin.c_str(), O_RDONLY | O_CLOEXEC);
            // Descriptors 0 to 2 closed at the start are the standard
            // streams' to take: the file moves above them.
            if (f.fd >= 0 && f.fd <= 2) {
                int g = ::fcntl(f.fd, F_DUPFD_CLOEXEC, 3);
                ::close(f.fd);
                f.fd = g;
            }
        }
        f.depart = f.lire();
    }

    // The groups of dossier and each folder above it up to base.
    void hierarchie(const std::string& base, std::string chemin, const char* fmax, const char* fcourant,
                    const char* cle_cache) {
        for (;;) {
            std::string d = base + (chemin == "/" ? "" : chemin);
            Groupe g{{d + "/" + fmax, nullptr}, {d + "/" + fcourant, nullptr}, {d + "/memory.stat", cle_cache}};
            std::uint64_t m = g.limite.lire();
            if (m != kSans && m < kIllimite) {
                g.limite.depart = m;
                ouvrir(g.usage);
                ouvrir(g.cache);
                groupes.push_back(std::move(g));
            }
            if (chemin.empty() || chemin == "/") break;
            std::size_t q = chemin.rfind('/');
            chemin = q == 0 || q == std::string::npos ? "/" : chemin.substr(0, q);
        }
    }

    // /proc/self/cgroup names the group of each hierarchy: "0::/path" for
    // the unified one (version 2), "n:memory,...:/path" for the memory
    // controller of version 1.
    Sources() {
        struct rlimit rl;
        garder = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur >= 256;
        pic_depart = pic();
        ouvrir(disponible);
        ouvrir(statm);
        std::FILE* f = std::fopen("/proc/self/cgroup", "re");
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
                    hierarchie("/sys/fs/cgroup", chemin, "memory.max", "memory.current", "inactive_file ");
                    vu = true;
                } else if (("," + ctrl + ",").find(",memory,") != std::string::npos) {
                    hierarchie("/sys/fs/cgroup/memory", chemin, "memory.limit_in_bytes", "memory.usage_in_bytes",
                               "total_inactive_file ");
                    vu = true;
                }
            }
            std::fclose(f);
        }
        if (!vu) hierarchie("/sys/fs/cgroup", "/", "memory.max", "memory.current", "inactive_file ");
    }

    // The value of f now: read, or carried forward from the start by the
    // process's growth (signe +1 for a use, -1 for what is left).
    std::uint64_t maintenant(const Fichier& f, int signe, std::uint64_t unite = 1) const {
        std::uint64_t v = f.lire();
        if (v != kSans) return v * unite;
        if (f.depart == kSans) return kSans;
        std::uint64_t p = pic(), g = p > pic_depart ? p - pic_depart : 0;
        std::uint64_t d = f.depart * unite;
        return signe > 0 ? d + g : d > g ? d - g : 0;
    }
};

Sources& sources() {
    static Sources s;
    return s;
}

// Read at the start, while descriptors can still be had.
const bool lues_au_depart = (sources(), true);

std::uint64_t lire_libre() {
    const Sources& s = sources();
    std::uint64_t libre = kSans;
    // Physical memory the system can still give without swapping.
    std::uint64_t kb = s.maintenant(s.disponible, -1);
    if (kb != kSans) libre = kb * 1024;
    // The limits of the process's own control group and of those above it.
    for (const Groupe& g : s.groupes) {
        std::uint64_t c = s.maintenant(g.usage, +1);
        std::uint64_t cache = g.cache.lire();
        if (cache != kSans && c != kSans && cache < c) c -= cache;
        if (c != kSans) libre = std::min(libre, g.limite.depart > c ? g.limite.depart - c : 0);
    }
    // The address-space limit (ulimit -v) against what the process maps now.
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        std::uint64_t vm = s.maintenant(s.statm, +1, static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
        if (vm == kSans) vm = 0;
        libre = std::min<std::uint64_t>(libre, rl.rlim_cur > vm ? rl.rlim_cur - vm : 0);
    }
    return libre > kReserve ? libre - kReserve : 0;
}

// The last reading, taken again after a few milliseconds: the long loops ask
// at every step. Meanwhile the table's own growth is taken off it.
std::mutex verrou_lecture;
std::chrono::steady_clock::time_point lue_a;
std::uint64_t lue = 0;
bool lue_valide = false;
std::atomic<std::uint64_t> pris_depuis{0};
std::atomic<std::uint64_t> promis{0};
constexpr std::chrono::milliseconds kFraicheur{5};

}  // namespace

std::uint64_t memoire_libre() {
    // A lock held elsewhere (another thread, or in a child, the thread of
    // the parent that held it when the child was made) is not waited for.
    std::unique_lock<std::mutex> v(verrou_lecture, std::try_to_lock);
    if (!v.owns_lock()) {
        std::uint64_t l = lire_libre(), q = promis.load(std::memory_order_relaxed);
        return l > q ? l - q : 0;
    }
    auto t = std::chrono::steady_clock::now();
    if (!lue_valide || t - lue_a >= kFraicheur) {
        lue = lire_libre();
        lue_a = t;
        lue_valide = true;
        pris_depuis = 0;
    }
    std::uint64_t p = pris_depuis.load() + promis.load(std::memory_order_relaxed);
    return lue > p ? lue - p : 0;
}

void promettre_au_fichier(std::uint64_t octets) { promis.store(octets, std::memory_order_relaxed); }

std::uint64_t promis_au_fichier() { return promis.load(std::memory_order_relaxed); }

std::int64_t Tableau::place() const {
    // While the slots are narrow, their widening is put aside first: the
    // table is allowed what a table of 64-bit slots would be.
    std::uint64_t libre = memoire_libre(), elargir = large_ ? 0 : cap_ * sizeof(std::uint32_t);
    std::uint64_t m = (libre > elargir ? libre - elargir : 0) / sizeof(std::int64_t);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(m, 1ull << 60)) +
           static_cast<std::int64_t>(cap_ - n_);
}

std::uint64_t Tableau::octets_a_venir() const {
    return (cap_ - n_) * sizeof(std::int64_t) + (large_ ? 0 : cap_ * sizeof(std::uint32_t));
}

Tableau::Tableau(std::size_t n) {
    if (n > 0) {
        // The first page whatever the memory left says: the table exists
        // from the program's start, under the tightest limit, and only its
        // growth is refused, request by request, with the notice.
        std::size_t cap = std::max(n, kMin);
        void* p = mmap(nullptr, cap * largeur(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        d_ = p;
        cap_ = cap;
    }
    n_ = n;
    if (n > 0) std::memset(d_, 0, n * largeur());
}

Tableau::~Tableau() {
    if (d_) munmap(d_, cap_ * largeur());
}

bool Tableau::essayer(std::size_t cap) {
    std::size_t octets = cap * largeur(), avant = cap_ * largeur();
    // Only the growth is new memory: mremap moves the pages already filled.
    if (octets - avant > memoire_libre()) return false;
    void* p = d_ == nullptr
                  ? mmap(nullptr, octets, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                  : mremap(d_, avant, octets, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    pris_depuis += octets - avant;
    // Large pages where the system gives them: a table of hundreds of
    // millions of slots then costs a few hundred page faults, not millions.
    if (octets >= (2u << 20)) madvise(p, octets, MADV_HUGEPAGE);
    d_ = p;
    cap_ = cap;
    return true;
}

void Tableau::elargir() {
    if (d_ == nullptr) {
        large_ = true;
        return;
    }
    std::size_t avant = cap_ * sizeof(std::uint32_t), octets = cap_ * sizeof(std::int64_t);
    if (octets - avant > memoire_libre()) throw std::bad_alloc();
    void* p = mremap(d_, avant, octets, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    pris_depuis += octets - avant;
    if (octets >= (2u << 20)) madvise(p, octets, MADV_HUGEPAGE);
    // From the end down, a run of slots at a time, each read whole before
    // it is written: the wide slots of [b, r) cover the narrow ones of
    // [2b, 2r), which lie in that run or in those already moved.
    constexpr std::size_t kPas = 1024;
    std::uint32_t e[kPas];
    std::int64_t l[kPas];
    char* base = static_cast<char*>(p);
    for (std::size_t r = n_; r > 0;) {
        std::size_t b = r > kPas ? r - kPas : 0, m = r - b;
        std::memcpy(e, base + b * sizeof e[0], m * sizeof e[0]);
        for (std::size_t q = 0; q < m; ++q) l[q] = e[q];
        std::memcpy(base + b * sizeof l[0], l, m * sizeof l[0]);
        r = b;
    }
    d_ = p;
    large_ = true;
}

void Tableau::copier(std::int64_t r, const std::int64_t* v, std::size_t n) {
    if (n == 0) return;
    if (large_) {
        std::memcpy(static_cast<std::int64_t*>(d_) + r, v, n * sizeof(std::int64_t));
        return;
    }
    std::uint32_t* e = static_cast<std::uint32_t*>(d_) + r;
    for (std::size_t q = 0; q < n; ++q) e[q] = static_cast<std::uint32_t>(v[q]);
}

std::int64_t Tableau::premier_au_dessus(std::int64_t de, std::int64_t a, std::int64_t x) const {
    if (large_) {
        const std::int64_t* d = static_cast<const std::int64_t*>(d_);
        return std::upper_bound(d + de, d + a + 1, x) - d;
    }
    const std::uint32_t* d = static_cast<const std::uint32_t*>(d_);
    // Every narrow value is at most kEtroitMax: above it, none is above x.
    if (x >= kEtroitMax) return a + 1;
    if (x < 0) return de;
    return std::upper_bound(d + de, d + a + 1, static_cast<std::uint32_t>(x)) - d;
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
