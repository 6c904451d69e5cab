// The load of a stretch of the list file on every core: pieces cut at blanks,
// their words counted, then parsed and checked against the primes of their ranks.
#include "chargement.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <primesieve.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "analyse.h"
#include "bornes.h"
#include "chiffres.h"
#include "entiers.h"
#include "parallele.h"
#include "systeme.h"

namespace premiers {

namespace {

// A piece owns the entries whose first byte lies in it; the one that runs
// over its end is read from the bytes behind it. A valid entry has at most
// 19 digits, so 21 bytes behind the piece hold it and the byte that ends it.
constexpr std::int64_t kDebord = 21;
constexpr std::int64_t kMorceauMin = 64 << 10;
// A stretch holds up to this much a core (in four pieces a core): each
// stretch waits for its slowest piece twice, so fewer, longer stretches keep
// the cores busier (50 million primes: 0.13 s against 0.17 at 4 MB, 6 cores).
constexpr std::int64_t kMorceauMax = 16 << 20;

using octets::blanc;

// The bound on the prime of rank r, as the sieve takes it.
u64 borne_rang(std::int64_t r) { return static_cast<u64>(bornes::premier_du_rang_max(r)); }

struct Morceau {
    std::int64_t a = 0, b = 0;  // it owns the entries that start in [a, b)
    std::int64_t s = 0;         // file offset of buf[0]
    char* buf = nullptr;
    std::size_t n = 0;          // bytes read
    bool eof = false;           // the file ends at s + n
    std::size_t q0 = 0;         // where its first entry may start
    std::int64_t jetons = 0;    // entries (words) it owns
    std::int64_t dernier = -1;  // the value of its last one, -1 when not a number
    // Second pass.
    std::int64_t rang0 = 0;     // the rank before its first entry
    std::int64_t prec = 0;      // the prime of that rank, -1 when not known
    std::int64_t prendre = 0;   // entries to take
    std::int64_t bons = 0;      // entries taken that are the primes of their ranks
    std::int64_t fin = -1;      // offset behind the digits of the last of them
    std::int64_t valeur = 0;    // the last of them
};

// The threads' buffers, one a thread: a piece is read into the buffer of the
// thread that counts its words, and read again, into the buffer of the one
// that checks it, from the page cache. A buffer is used again for the next
// piece while its bytes are still in the processor's cache, so that the load
// reads the file twice but never writes it out to memory; the buffers are
// kept from one stretch to the next of a run so that their pages are not
// taken and cleared again for every stretch; a buffer that must grow keeps
// its pages (mremap moves them) and only the growth is new memory.
class Tampon {
public:
    Tampon() = default;
    Tampon(const Tampon&) = delete;
    Tampon& operator=(const Tampon&) = delete;
    Tampon(Tampon&& t) noexcept : d_(t.d_), n_(t.n_) {
        t.d_ = nullptr;
        t.n_ = 0;
    }
    Tampon& operator=(Tampon&&) = delete;
    ~Tampon() {
        if (d_) ::munmap(d_, n_);
    }
    // At least n bytes; std::bad_alloc when the system refuses them (the
    // buffer is then left as it was).
    char* au_moins(std::size_t n) {
        if (n > n_) {
            void* p = d_ ? ::mremap(d_, n_, n, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            d_ = static_cast<char*>(p);
            n_ = n;
        }
        return d_;
    }

private:
    char* d_ = nullptr;
    std::size_t n_ = 0;
};
std::vector<Tampon> tampons;

// The bytes of piece m from the file into t: where they are, how many, and
// whether the file ends there.
void relire_morceau(int fd, Morceau& m, Tampon& t) {
    std::size_t voulu = static_cast<std::size_t>(m.b + kDebord - m.s);
    m.buf = t.au_moins(voulu);
    m.n = systeme::lire_tout_a(fd, m.buf, voulu, static_cast<off_t>(m.s));
    m.eof = m.n < voulu;
}

void lire_morceau(int fd, Morceau& m, Tampon& t, bool premier) {
    m.s = premier ? m.a : m.a - 1;
    relire_morceau(fd, m, t);
    const char* b = m.buf;
    std::size_t lim = static_cast<std::size_t>(m.b - m.s), n = m.n;
    std::size_t q = 0;
    if (!premier) {
        // buf[0] is the byte before the piece: a word that goes on into the
        // piece belongs to the one before.
        q = 1;
        if (n > 0 && !blanc(b[0]))
            while (q < n && !blanc(b[q])) ++q;
    }
    m.q0 = q;
    // The words that start in [q0, lim): a byte that is not white space
    // behind one that is, or at q0 itself.
    const analyse::Mots mots = analyse::compter_mots(b, q, std::min(lim, n), true);
    m.jetons = mots.nombre;
    if (mots.nombre > 0) {
        std::size_t e;
        m.dernier = analyse::lire_entree(b, mots.dernier, n, m.eof, e);
    }
}

void verifier_morceau(Morceau& m, Tableau* dest) {
    m.bons = 0;
    m.fin = -1;
    if (m.prendre <= 0 || m.prec < 0) return;
    if (static_cast<u64>(m.prec) > borne_rang(m.rang0)) return;  // damage lies before
    u64 haut = borne_rang(m.rang0 + m.prendre);
    if (m.dernier > m.prec && static_cast<u64>(m.dernier) < haut) haut = static_cast<u64>(m.dernier);
    primesieve::iterator it(static_cast<u64>(m.prec) + 1, haut);
    // Everything the loop reads is held here: the stores into the table
    // could otherwise be taken for stores into the piece or the iterator.
    const char* const b = m.buf;
    const std::size_t n = m.n;
    const bool eof = m.eof;
    const std::int64_t prendre = m.prendre;
    const u64* premiers = nullptr;
    std::size_t ip = 0, np = 0;
    // The entries are parsed a batch at a time into v, then checked against
    // the primes that follow; the batch stays in the first-level cache.
    constexpr std::size_t kParLot = 512;
    std::int64_t v[kParLot];
    std::size_t q = m.q0, fin = 0;
    std::int64_t k = 0, valeur = 0;
    while (k < prendre) {
        const std::size_t voulu = static_cast<std::size_t>(std::min<std::int64_t>(kParLot, prendre - k));
        const analyse::Lues l = analyse::lire_entrees(b, q, n, eof, v, voulu);
        // j: the entries of the batch that are the primes of their ranks.
        std::size_t j = 0;
        while (j < l.nombre) {
            if (ip == np) {
                it.generate_next_primes();
                premiers = it.primes_;
                np = it.size_;
                ip = 0;
                if (np == 0) break;
            }
            // A run of entries compared at once (same bytes: the values
            // are not negative), and only where it differs one by one.
            const std::size_t t = std::min(l.nombre - j, np - ip);
            if (std::memcmp(v + j, premiers + ip, t * sizeof v[0]) != 0) {
                while (static_cast<u64>(v[j]) == premiers[ip]) {
                    ++j;
                    ++ip;
                }
                break;
            }
            j += t;
            ip += t;
        }
        if (dest && j > 0) dest->copier(m.rang0 + 1 + k, v, j);
        k += static_cast<std::int64_t>(j);
        if (j < l.nombre) {
            // The j entries before the one that is not the prime of its
            // rank stand; where they end is found again.
            if (j > 0) {
                fin = analyse::lire_entrees(b, q, n, eof, v, j).fin;
                valeur = v[j - 1];
            }
            break;
        }
        if (j > 0) {
            fin = l.fin;
            valeur = v[j - 1];
        }
        if (l.nombre < voulu) break;
        q = l.fin;
    }
    m.bons = k;
    if (k > 0) {
        m.valeur = valeur;
        m.fin = m.s + static_cast<std::int64_t>(fin);
    }
}

// The machine's cores, at most 64: they bound the pieces of a stretch and
// the stretch itself.
int coeurs_lot() { return static_cast<int>(std::min(coeurs(), 64u)); }

// The two passes over the pieces of a stretch, on the same threads.
struct DeuxPasses {
    const std::function<void(int, int)>* f[2];  // (task, thread's slot)
    int n;
    std::atomic<int> prochaine[2] = {0, 0};
    std::atomic<int> places{1};  // slot 0 is the calling thread's
    std::mutex m;
    std::condition_variable cv;
    int phase = 0;   // 0 the first pass, 1 the second, 2 no second
    int arrives = 0;  // other threads done with the first pass
    std::exception_ptr erreur;

    // Takes the next task of pass i while there is one.
    void passe(int i, int place) {
        for (;;) {
            int k = prochaine[i].fetch_add(1, std::memory_order_relaxed);
            if (k >= n) return;
            try {
                (*f[i])(k, place);
            } catch (...) {
                std::lock_guard<std::mutex> v(m);
                if (!erreur) erreur = std::current_exception();
            }
        }
    }
    // Another thread's share: the first pass, then the second once the
    // calling thread allows it.
    void travailler() {
        const int place = places.fetch_add(1, std::memory_order_relaxed);
        passe(0, place);
        std::unique_lock<std::mutex> v(m);
        ++arrives;
        cv.notify_all();
        cv.wait(v, [this] { return phase != 0; });
        const bool seconde = phase == 1;
        v.unlock();
        if (seconde) passe(1, place);
    }
    void passer_a(int p) {
        std::lock_guard<std::mutex> v(m);
        phase = p;
        cv.notify_all();
    }
};

// premier(0), ..., premier(n - 1), taken in turn by this thread and as many
// others as there are cores where they can be had (small stacks: the
// address-space limit counts them); once they are all done, entre() on this
// thread alone; when it returns true, second(0), ..., second(n - 1) the same
// way, on the same threads. Each call is also given the slot of the thread
// that makes it, from 0 (this thread) to the thread count less one, at most
// fils - 1. The first exception of a pass comes out here after that pass
// (entre() is not called after one of the first).
void deux_passes(int n, int fils, const std::function<void(int, int)>& premier, const std::function<bool()>& entre,
                 const std::function<void(int, int)>& second) {
    DeuxPasses t;
    t.f[0] = &premier;
    t.f[1] = &second;
    t.n = n;
    const int nt = std::min(n, fils);
    Fils lances_ici(kPileCourte);
    const std::size_t lances =
        nt > 1 ? lances_ici.lancer(static_cast<std::size_t>(nt - 1), [&t] { t.travailler(); }) : 0;
    t.passe(0, 0);
    {
        std::unique_lock<std::mutex> v(t.m);
        t.cv.wait(v, [&] { return static_cast<std::size_t>(t.arrives) == lances; });
    }
    bool seconde = false;
    if (!t.erreur) {
        try {
            seconde = entre();
        } catch (...) {
            t.passer_a(2);
            lances_ici.joindre();
            throw;
        }
    }
    t.passer_a(seconde ? 1 : 2);
    if (seconde) t.passe(1, 0);
    lances_ici.joindre();
    if (t.erreur) std::rethrow_exception(t.erreur);
}

}  // namespace

void liberer_tampons() { tampons.clear(); }

std::int64_t lot_max() {
    std::int64_t m = static_cast<std::int64_t>(coeurs_lot()) * kMorceauMax;
    std::int64_t libre = static_cast<std::int64_t>(std::min<u64>(memoire_libre() / 4, 1ull << 40));
    return std::max<std::int64_t>(std::min(m, libre), 64 << 10);
}

Lot charger_lot(int fd, std::int64_t off, std::int64_t rang, std::int64_t prec, std::int64_t max,
                std::int64_t octets, Tableau* table) {
    Lot lot;
    lot.fin = off;
    lot.reprise = off;
    lot.dernier = prec;
    struct stat st;
    if (::fstat(fd, &st) != 0 || max <= 0) {
        lot.arret = max <= 0 ? Lot::kLimite : Lot::kFin;
        return lot;
    }
    std::int64_t taille = st.st_size;
    std::int64_t bout = off + std::max<std::int64_t>(octets, 1);
    if (bout >= taille || bout < off) bout = taille;
    if (off >= bout) {
        lot.arret = Lot::kFin;
        return lot;
    }
    std::int64_t etendue = bout - off;
    // A few pieces a core, taken in turn: a core slowed down by others
    // does not hold the whole stretch back.
    int nm = static_cast<int>(std::clamp<std::int64_t>(etendue / kMorceauMin, 1, 4 * coeurs_lot()));
    std::vector<Morceau> ms(static_cast<std::size_t>(nm));
    for (int k = 0; k < nm; ++k) {
        ms[k].a = off + etendue * k / nm;
        ms[k].b = off + etendue * (k + 1) / nm;
    }
    // Memory too short for the pieces' buffers or for the sieve beside them
    // stops the load as a table without room does: nothing taken.
    bool sans_place = false;
    std::int64_t total = 0;
    Tableau* dest = nullptr;
    auto rangs = [&]() -> bool {
        // Ranks for every piece; the pieces behind a word that is not a
        // number cannot be checked and lie behind the damage anyway.
        std::int64_t p = prec;
        for (Morceau& m : ms) {
            m.rang0 = rang + total;
            m.prec = p;
            m.prendre = std::min(m.jetons, max - total);
            total += m.prendre;
            if (m.jetons > 0) p = m.dernier;
        }
        if (table && total > 0) {
            // Room for every entry where memory allows, else for as many as fit.
            std::int64_t voulu = total;
            for (;;) {
                try {
                    table->agrandir(static_cast<std::size_t>(rang + 1 + voulu));
                    break;
                } catch (const std::bad_alloc&) {
                    std::int64_t libre = table->size() - (rang + 1) + table->place();
                    voulu = std::min(voulu / 2, libre);
                    if (voulu <= 0) {
                        sans_place = true;
                        return false;
                    }
                }
            }
            if (voulu < total) {
                std::int64_t reste = voulu;
                for (Morceau& m : ms) {
                    m.prendre = std::min(m.prendre, reste);
                    reste -= m.prendre;
                }
                total = voulu;
            }
            // Slots wide enough for the largest prime of those ranks, before
            // the threads fill them.
            try {
                const u64 haut = borne_rang(rang + total);
                table->tenir(haut > static_cast<u64>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(haut));
            } catch (const std::bad_alloc&) {
                sans_place = true;
                return false;
            }
            dest = table;
        }
        return true;
    };
    try {
        const int nt = std::min(nm, coeurs_lot());
        if (tampons.size() < static_cast<std::size_t>(nt)) tampons.resize(static_cast<std::size_t>(nt));
        deux_passes(
            nm, nt, [&](int k, int place) { lire_morceau(fd, ms[k], tampons[place], k == 0); }, rangs,
            [&](int k, int place) {
                Morceau& m = ms[k];
                if (m.prendre > 0) relire_morceau(fd, m, tampons[place]);
                verifier_morceau(m, dest);
            });
    } catch (const std::bad_alloc&) {
        sans_place = true;
    }
    if (sans_place) {
        lot.arret = Lot::kMemoire;
        return lot;
    }

    for (Morceau& m : ms) {
        lot.entrees += m.bons;
        if (m.bons > 0) {
            lot.fin = m.fin;
            lot.dernier = m.valeur;
        }
        if (m.bons < m.prendre) {
            lot.arret = Lot::kAbime;
            lot.reprise = lot.fin;
            return lot;
        }
    }
    std::int64_t jetons = 0;
    for (const Morceau& m : ms) jetons += m.jetons;
    if (total == max) lot.arret = Lot::kLimite;
    else if (total < jetons || bout < taille) lot.arret = Lot::kSuite;
    else lot.arret = Lot::kFin;
    // The next stretch starts behind the last entry taken, or behind this
    // one's white space when it held none.
    lot.reprise = lot.entrees > 0 ? lot.fin : bout;
    return lot;
}

}  // namespace premiers
