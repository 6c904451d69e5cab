// The block sieve: the primes above the largest one held sieved in blocks on
// every core, each block with its entries' text, taken in order into the table and the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "bornes.h"
#include "etat_run.h"
#include "parallele.h"
#include "progres.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

namespace {

// Many compute steps at once. The primes above the largest one held are
// sieved in blocks on every core, each block with the text of its entries;
// the blocks are taken in order, each one as so many compute steps would
// leave the table and the file. Below this prime only: the last blocks
// before 2^63 are left to the step by step search and its notice.
constexpr std::int64_t kPlafondBlocs = std::int64_t{1} << 62;
// Fewer primes than this are computed one at a time.
constexpr std::int64_t kPeuDePremiers = 4096;

double ln(double x) { return std::log(x < 3 ? 3 : x); }

// The table's slots from de to a, made ready a stretch at a time by the
// threads that sieve the blocks, ahead of the thread that fills them in
// order: the first touch of each page, which the kernel clears, would
// otherwise all fall on that thread. The slots lie beyond the table's end
// and the table does not move while the blocks run; a slot filled before
// its page is made ready only costs that thread the fault.
class Pages {
public:
    Pages(std::int64_t de, std::int64_t a) : de_(de), a_(a), actif_(de <= a) {}
    // One stretch more, on any thread.
    void une_tranche() {
        if (!actif_.load(std::memory_order_relaxed)) return;
        std::int64_t d = de_ + prochain_.fetch_add(1, std::memory_order_relaxed) * kTranche;
        if (d > a_) {
            actif_.store(false, std::memory_order_relaxed);
            return;
        }
        std::int64_t f = std::min(a_, d + kTranche - 1);
        char* debut = Nprem.octets(d);
        char* fin = Nprem.octets(f) + Nprem.largeur();
        std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(debut) + page - 1) / page * page;
        std::uintptr_t e = reinterpret_cast<std::uintptr_t>(fin) / page * page;
        // Where the system cannot do it, the pages are left to their first touch.
        if (e > b && ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE) != 0)
            actif_.store(false, std::memory_order_relaxed);
    }

private:
    static constexpr std::int64_t kTranche = 1 << 18;  // slots: 2 MiB
    std::int64_t de_, a_;
    std::atomic<std::int64_t> prochain_{0};
    std::atomic<bool> actif_;
};

}  // namespace

class EtatRun::Blocs : public EnOrdre {
public:
    Blocs(EtatRun& run, std::int64_t cible, std::int64_t borne, std::uint64_t depart, std::uint64_t plafond,
          std::size_t fenetre, Pages* pages)
        : run_(run), rang_(cible), borne_(borne), depart_(depart), plafond_(plafond), pieces_(fenetre), pages_(pages) {
        // About 2^15 primes a block near its top.
        pas_ = std::max<std::uint64_t>(1 << 15, static_cast<std::uint64_t>(32768 * ln(static_cast<double>(plafond))));
    }
    bool produire(std::int64_t piece, std::size_t s) override {
        std::uint64_t uk = static_cast<std::uint64_t>(piece);
        if (uk > (plafond_ - depart_) / pas_) return false;
        std::uint64_t de = depart_ + uk * pas_;
        std::uint64_t b = plafond_ - de < pas_ ? plafond_ : de + pas_ - 1;
        if (pages_) pages_->une_tranche();
        premiers_du_bloc(de, b, pieces_[s].p, pieces_[s].texte);
        return true;
    }
    bool consommer(std::int64_t, std::size_t s) override {
        verifier_signal();
        run_.clos = false;
        const std::vector<std::int64_t>& p = pieces_[s].p;
        std::size_t m = p.size();
        if (rang_ - np < static_cast<std::int64_t>(m)) m = static_cast<std::size_t>(rang_ - np);
        // Up to the first prime above borne.
        std::size_t u = static_cast<std::size_t>(std::upper_bound(p.begin(), p.begin() + m, borne_) - p.begin());
        if (u < m) m = u + 1;
        if (m > 0) prendre(p.data(), m, p.size(), pieces_[s].texte);
        progres_table(npmax);
        lancer_ecriture();
        run_.peut_etre_point(reste());
        return np < rang_ && Nprem[np] <= borne_;
    }

private:
    // About how many entries are still to come.
    std::int64_t reste() const {
        if (rang_ < std::numeric_limits<std::int64_t>::max()) return std::max<std::int64_t>(rang_ - np, 0);
        std::int64_t p = Nprem[np];
        if (p >= borne_) return 0;
        return static_cast<std::int64_t>(static_cast<double>(borne_ - p) / ln(static_cast<double>(borne_)));
    }
    // The appends are sent on their way to the disk every few megabytes,
    // without waiting for them: the next checkpoint then finds little left
    // to wait for.
    // Not while a checkpoint's sync is in flight: the sync would wait for
    // these writes as well, and go on as long as the appends do.
    void lancer_ecriture() {
        FluxListe& fl = run_.flux;
        if (!fl.ouvert() || fl.echec()) return;
        if (run_.points.en_vol()) return;
        std::int64_t ecrit = fl.fin_ecrite();
        if (envoye_ < 0 || ecrit < envoye_) envoye_ = ecrit;
        if (ecrit - envoye_ < kEnvoi) return;
        ::sync_file_range(fl.fd(), envoye_, ecrit - envoye_, SYNC_FILE_RANGE_WRITE);
        envoye_ = ecrit;
    }
    static constexpr std::int64_t kEnvoi = 8 << 20;
    std::int64_t envoye_ = -1;
    void prendre(const std::int64_t* p, std::size_t m, std::size_t tout, const std::vector<char>& texte) {
        bool tient = true;
        try {
            Nprem.reserve(static_cast<std::size_t>(np) + m + 1);
            Nprem.tenir(p[m - 1]);
        } catch (const std::bad_alloc&) {
            tient = false;
        }
        if (!tient) {
            // The table cannot hold the whole block: step by step, so that
            // the request stops at the very rank the memory runs out.
            for (std::size_t e = 0; e < m; ++e) run_.placer_calcule(p[e]);
            return;
        }
        bool ajout = run_.preparer_ajout();
        assert(m > 0 && m <= tout && p[0] > Nprem[np]);
        // The slots are reserved: the table grows over them without moving.
        Nprem.agrandir(static_cast<std::size_t>(np) + m + 1);
        Nprem.copier(np + 1, p, m);
        np += static_cast<std::int64_t>(m);
        Npremnp = p[m - 1];
        if (np > npmax) {
            npmax = np;
            Npremmax = Npremnp;
        }
        if (ajout) {
            // The text of the first m entries only, when the block is cut.
            std::size_t octets = texte.size();
            if (m < tout) {
                octets = 0;
                char tmp[24];
                for (std::size_t e = 0; e < m; ++e)
                    octets += static_cast<std::size_t>(chiffres(p[e], tmp)) + 1;
            }
            run_.flux.ajouter_bloc(texte.data(), octets, static_cast<std::int64_t>(m));
            run_.suivre_ajouts();
        }
        i = 1;
        j = 1;
    }
    struct Piece {
        std::vector<std::int64_t> p;
        std::vector<char> texte;
    };
    EtatRun& run_;
    std::int64_t rang_, borne_;
    std::uint64_t depart_, plafond_, pas_;
    std::vector<Piece> pieces_;
    Pages* pages_;
};

// Compute steps until np reaches cible or the prime of rank np passes borne,
// np being npmax at least NN: in blocks while many primes are wanted.
bool EtatRun::calculer_en_blocs(std::int64_t cible, std::int64_t borne) {
    const std::int64_t p = Nprem[np];
    if (p >= kPlafondBlocs) return false;
    std::uint64_t plafond;
    if (cible - np < kPeuDePremiers) {
        return false;
    } else if (cible < std::numeric_limits<std::int64_t>::max()) {
        double h = bornes::rang_vers_premier_max(static_cast<double>(cible)) + 1000;
        plafond = h >= static_cast<double>(kPlafondBlocs) ? kPlafondBlocs : static_cast<std::uint64_t>(h);
    } else {
        if (static_cast<double>(borne - p) / ln(static_cast<double>(borne)) < kPeuDePremiers) return false;
        // The first prime above borne lies less than 1600 beyond it below 2^63.
        plafond = borne >= kPlafondBlocs - 4096 ? kPlafondBlocs : static_cast<std::uint64_t>(borne) + 4096;
    }
    if (plafond <= static_cast<std::uint64_t>(p)) return false;
    // A block in flight holds some 2^15 primes and their text, 2 MiB at
    // most: within a sixteenth of the memory left, two per core.
    std::unique_ptr<Pages> pages;
    if (cible < std::numeric_limits<std::int64_t>::max() && cible >= Nprem.size()) {
        bool tient = true;
        try {
            // Slots wide enough for the largest prime the blocks may bring:
            // the table does not move under the threads that make its pages
            // ready.
            Nprem.tenir(static_cast<std::int64_t>(plafond));
            Nprem.reserve(static_cast<std::size_t>(cible) + 1);
        } catch (const std::bad_alloc&) {
            tient = false;  // the blocks will find out where it stops
        }
        if (tient) pages = std::make_unique<Pages>(Nprem.size(), cible);
    }
    std::size_t fenetre = fenetre_pour(2 << 20);
    Blocs b(*this, cible, borne, static_cast<std::uint64_t>(p) + 1, plafond, fenetre, pages.get());
    en_ordre(b, fenetre);
    return true;
}

}  // namespace premiers
