// The prime table engine: start-up of the two files, then every engine run
// (count, list stream, positioning, load and compute steps, close out).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <exception>
#include <thread>

#include "chargement.h"
#include "etat.h"
#include "fichier_liste.h"
#include "moteur.h"
#include "parallele.h"
#include "progres.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

Tableau Nprem(3);
std::int64_t np = 0, npmax = 0, Npremmax = 0, Npremnp = 0, NN = 0, pos = 0, i = 0, j = 0;

namespace {

FluxListe flux;
Position variante = Position::reprise;
bool ouvert = false;  // a run is open: between ouvrir_liste and fermer_liste
bool clos = true;     // and its close out is done
bool lu = false;      // this run has moved the file's read cursor itself
bool prepare = false; // this run has checked the end of the file before appending
bool compte_abime = false;
bool echec_signale = false;
// What the engine knows of the list file: its entries of ranks 1 to nfic are
// whole and are the first nfic primes, which Nprem[1..nfic] holds (the ranks
// above npmax loaded ahead, not yet taken into the table); offic is the offset
// right behind the digits of the entry of rank nfic. nfic is -1 until the head
// of the file is checked.
std::int64_t nfic = -1, offic = 0;
// A known place below them: the entry of rank rang_repere ends at off_repere.
std::int64_t rang_repere = 0, off_repere = 0;
// Bytes of the file the next load reads; it grows while a run goes on loading.
constexpr std::int64_t kLotMin = 64 << 10;
std::int64_t taille_lot = kLotMin;
// White space behind the last entry beyond this is damage.
constexpr std::int64_t kBlancsMax = 16;
// Entries appended by this run: ranks nfic+1 ... come after offic.
std::int64_t base_ajouts = 0;
// The value the count file holds as this program last read or wrote it.
std::int64_t compte_disque = -1;
bool avis_ouverture = false;  // the list could not be opened, and it was said
// Checkpoints of a run that computes: the count is written again once the
// entries it counts are on the disk, at most a second of work and at most
// 64 MB of appends apart, so that a run killed loses little.
using horloge = std::chrono::steady_clock;
constexpr std::int64_t kOctetsPoint = 64 << 20;
horloge::time_point t_point;
std::int64_t taille_point = 0;
std::int64_t nfic_point = 0;  // nfic at t_point
// Appends between two checkpoints: at most half the room the disk has left,
// so that a checkpoint sees the disk filling before it is full.
std::int64_t seuil_point = kOctetsPoint;
unsigned pas_point = 0;

void avis(const std::string& texte) {
    progres_effacer();
    std::string ligne = "Attention : " + texte + "\n";
    if (fin_sur_signal && !pret_a_ecrire(2)) return;
    ssize_t n = ::write(2, ligne.data(), ligne.size());
    (void)n;
}

// A path that is not a regular file (a FIFO, a folder, a device, a link to
// one) would block the program or swallow its data: the program ends, the
// path left as it is.
void attendre_point();

[[noreturn]] void refuser(const char* chemin) {
    attendre_point();
    avis("fichier " + std::string(chemin) + " qui n'est pas un fichier ordinaire, fin du programme.");
    sortie.vider();
    std::exit(2);
}

// Opens chemin without ever waiting on it; -1 when it cannot be opened, and
// refus holds the path when it is not a regular file. Any thread may call it.
int ouvrir_sans_attente(const char* chemin, int flags, std::string& refus) {
    int fd = ::open(chemin, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refus = chemin;
        return -1;
    }
    return fd;
}

int ouvrir_ordinaire(const char* chemin, int flags) {
    std::string refus;
    int fd = ouvrir_sans_attente(chemin, flags, refus);
    if (!refus.empty()) refuser(refus.c_str());
    return fd;
}

bool ecrire_tout(int fd, const std::string& contenu, std::int64_t off) {
    std::size_t fait = 0;
    while (fait < contenu.size()) {
        ssize_t w = ::pwrite(fd, contenu.data() + fait, contenu.size() - fait, off + static_cast<std::int64_t>(fait));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        fait += static_cast<std::size_t>(w);
    }
    return true;
}

// Writes contenu to a file beside chemin that is then renamed over it, so
// that no moment leaves chemin empty or half written. Any thread.
bool remplacer_fichier(const char* chemin, const std::string& contenu, bool sur_disque, std::string& refus) {
    std::string tmp = std::string(chemin) + ".nouveau";
    int fd = ouvrir_sans_attente(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, refus);
    if (fd < 0) return false;
    bool ok = ecrire_tout(fd, contenu, 0) && (!sur_disque || ::fdatasync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), chemin) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

bool remplacer(const char* chemin, const std::string& contenu, bool sur_disque) {
    std::string refus;
    bool ok = remplacer_fichier(chemin, contenu, sur_disque, refus);
    if (!refus.empty()) refuser(refus.c_str());
    return ok;
}

// The count file is replaced whole. A full disk may refuse the file beside
// it: the count is then written in place, in the blocks the file has. Any
// thread; refus as for ouvrir_sans_attente.
bool ecrire_compte_fichier(std::int64_t n, bool sur_disque, std::string& refus) {
    std::string texte = std::to_string(n);
    bool ok = remplacer_fichier(kCompte, texte, sur_disque, refus);
    if (!ok && refus.empty()) {
        int fd = ouvrir_sans_attente(kCompte, O_WRONLY, refus);
        if (fd >= 0) {
            ok = ecrire_tout(fd, texte, 0) && ::ftruncate(fd, static_cast<off_t>(texte.size())) == 0 &&
                 (!sur_disque || ::fdatasync(fd) == 0);
            ok = ::close(fd) == 0 && ok;
        }
    }
    return ok;
}

// A checkpoint's syncs, the list's and then the count's, run on a thread of
// their own while the run goes on appending: the count it writes says only
// entries written before the list's sync began. Nothing else touches the
// count file, cuts or closes the list, or reads compte_disque before
// attendre_point has taken the checkpoint in.
Fils fil_point;
std::atomic<bool> point_fini{true};
std::int64_t point_compte = 0;  // the count the checkpoint in flight writes
bool point_ok = false;          // these two written by its thread
std::string point_refus;

void joindre_point() { fil_point.joindre(); }

// The outcome of a checkpoint done: the count it wrote, or the path it refused.
void prendre_point() {
    if (point_ok) compte_disque = point_compte;
    if (!point_refus.empty()) {
        std::string c;
        c.swap(point_refus);
        refuser(c.c_str());
    }
}

void attendre_point() {
    if (fil_point.nombre() == 0) return;
    fil_point.joindre();
    prendre_point();
}

void sync_et_compte(int fd, std::int64_t n) {
    ::fdatasync(fd);
    point_ok = ecrire_compte_fichier(n, true, point_refus);
    point_fini.store(true, std::memory_order_release);
}

// The list's entries of ranks up to n are written: their checkpoint starts.
void lancer_point(std::int64_t n) {
    static bool inscrit = (std::atexit(joindre_point), true);
    (void)inscrit;
    point_compte = n;
    point_ok = false;
    point_fini.store(false, std::memory_order_relaxed);
    const int fd = flux.fd();
    if (fil_point.lancer([fd, n] { sync_et_compte(fd, n); })) return;
    // No thread to be had: the syncs are done here.
    sync_et_compte(flux.fd(), n);
    prendre_point();
}

bool ecrire_compte(std::int64_t n, bool sur_disque = false) {
    attendre_point();
    std::string refus;
    bool ok = ecrire_compte_fichier(n, sur_disque, refus);
    if (!refus.empty()) refuser(refus.c_str());
    if (ok) compte_disque = n;
    return ok;
}

// Every cut of the list waits for the checkpoint in flight.
bool couper(std::int64_t off) {
    attendre_point();
    return flux.tronquer(off);
}

// Entries this run has appended and written out.
void suivre_ajouts() {
    std::int64_t n = flux.entrees_ecrites();
    if (prepare && base_ajouts + n > nfic) {
        nfic = base_ajouts + n;
        offic = flux.fin_ecrite() - 1;  // what was written ends "digits "
    }
}

// Where the file is cut behind the digits that end at off: behind the white
// space that follows them, or behind one blank of it when there is more than
// a few bytes of it.
std::int64_t coupe_apres(std::int64_t off) {
    char b[kBlancsMax + 1];
    ssize_t n;
    do n = ::pread(flux.fd(), b, sizeof b, off);
    while (n < 0 && errno == EINTR);
    std::int64_t w = 0;
    while (w < n && (b[w] == ' ' || b[w] == '\n' || b[w] == '\t' || b[w] == '\r' || b[w] == '\v' ||
                     b[w] == '\f'))
        ++w;
    return off + (w > kBlancsMax ? 1 : w);
}

// The offset right behind the digits of the entry of rank r, for r <= nfic.
std::int64_t off_de(std::int64_t r) {
    if (r == nfic) return offic;
    if (r < rang_repere) {
        rang_repere = 2;
        off_repere = 0;
        flux.lire_depuis(0);
        std::int64_t x;
        flux.lire_nombre(x);
        flux.lire_nombre(x);
        off_repere = flux.position();
    }
    flux.lire_depuis(off_repere);
    std::int64_t x;
    while (rang_repere < r && flux.lire_nombre(x) == FluxListe::kNombre) ++rang_repere;
    off_repere = flux.position();
    return off_repere;
}

// The file is damaged behind the entry of rank nfic: keep what comes before.
void couper_apres_valides(const char* quoi) {
    std::int64_t fin = coupe_apres(offic);
    couper(fin);
    avis("fichier " + std::string(kListe) + " " + quoi + ", " + std::to_string(nfic) +
         " nombres premiers gardes.");
}

// The list cut down to its first n entries, which end at off, with n entries
// counted in the count file.
void tete_refaite(std::int64_t n, std::int64_t off) {
    nfic = n;
    offic = off;
    rang_repere = n;
    off_repere = off;
    NN = n;
    compte_abime = false;
    ecrire_compte(n);
}

void verifier_tete() {
    std::int64_t a1v = 0, a2v = 0;
    flux.lire_depuis(0);
    bool ok = flux.lire_nombre(a1v) == FluxListe::kNombre && a1v == 2 &&
              flux.lire_nombre(a2v) == FluxListe::kNombre && a2v == 3;
    if (ok) {
        nfic = 2;
        offic = flux.position();
        rang_repere = 2;
        off_repere = offic;
        return;
    }
    couper(0);
    flux.ajouter(2);
    flux.ajouter(3);
    if (!flux.ecrire_attente()) {
        // Not even the head could be written (a full disk): the list is
        // empty, and so is the count.
        tete_refaite(0, 0);
        echec_signale = true;
        avis("fichier " + std::string(kListe) + " abime des son debut, ecriture impossible, 0 nombres premiers gardes.");
        return;
    }
    tete_refaite(2, 3);
    avis("fichier " + std::string(kListe) + " abime des son debut, refait avec 2 nombres premiers.");
}

[[noreturn]] void abandon_memoire();

// The count file could not be read as a number: count the whole entries that
// follow the last one known, cut what follows them (damage, or more white
// space than a few bytes) and write the count anew.
void recompter() {
    std::int64_t n = nfic, prec = Nprem[nfic], off = offic, fin = offic;
    Lot lot;
    do {
        lot = charger_lot(flux.fd(), off, n, prec, std::numeric_limits<std::int64_t>::max() - n,
                          lot_max(), nullptr);
        n += lot.entrees;
        prec = lot.dernier;
        if (lot.entrees > 0) fin = lot.fin;
        off = lot.reprise;
    } while (lot.arret == Lot::kSuite);
    if (lot.arret == Lot::kMemoire) {
        // Not enough memory to read the list through: both files are left
        // as they are, and the next run counts again.
        NN = nfic;
        abandon_memoire();
    }
    // Damage, or a run of white space behind the last entry, goes with the
    // count's repair.
    std::int64_t coupe = coupe_apres(fin);
    if (lot.arret != Lot::kFin || flux.taille() > coupe) couper(coupe);
    NN = n;
    compte_abime = false;
    ecrire_compte(n);
    avis("fichier " + std::string(kCompte) + " illisible, compte refait : " + std::to_string(n) +
         " nombres premiers.");
}

[[noreturn]] void abandon_memoire() {
    avis_memoire();
    throw Abandon{false};
}

// Bytes the file system of the working folder still gives, less a reserve
// kept for everything else (the count file, other programs): a 32nd of its
// size, at most 64 MB. Unknown: no limit.
std::int64_t place_disque() {
    struct statvfs v;
    if (::statvfs(".", &v) != 0 || v.f_frsize == 0) return std::numeric_limits<std::int64_t>::max();
    long double libre = static_cast<long double>(v.f_bavail) * v.f_frsize;
    long double total = static_cast<long double>(v.f_blocks) * v.f_frsize;
    long double reserve = std::min<long double>(64.0L * (1 << 20), total / 32);
    long double reste = libre - reserve;
    if (reste <= 0) return 0;
    return reste >= 9e18L ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(reste);
}

[[noreturn]] void abandon_disque() {
    avis("place insuffisante sur le disque pour cette demande, abandon (" + std::to_string(npmax) +
         " nombres premiers gardes).");
    throw Abandon{false};
}

// A checkpoint: the entries appended so far reach the disk, then the count
// that says them, on the checkpoint's thread; a disk about to be full
// abandons the request. While the last one is still in flight, the next is
// tried again at the next call; one in flight for longer than half a second
// (a disk slower than the appends) is waited for, so that the work the disk
// has not taken in stays short. A request whose end is a quarter of a
// second of work away writes its own count soon: a checkpoint then would
// only hold up that end. reste: the entries the request still appends, -1
// when unknown.
void point_de_reprise(std::int64_t reste) {
    flux.ecrire_attente();
    suivre_ajouts();
    horloge::time_point maintenant = horloge::now();
    bool en_vol = fil_point.nombre() > 0 && !point_fini.load(std::memory_order_acquire);
    if (en_vol && maintenant - t_point >= std::chrono::milliseconds(500)) {
        attendre_point();
        en_vol = false;
    }
    bool ecrit = flux.ouvert() && !flux.echec();
    bool bientot = false;
    if (!en_vol && ecrit && reste >= 0) {
        double s = std::chrono::duration<double>(maintenant - t_point).count();
        bientot = static_cast<double>(reste) < static_cast<double>(nfic - nfic_point) / s * 0.25;
    }
    if (!en_vol && !bientot) {
        t_point = maintenant;
        taille_point = flux.taille();
        nfic_point = nfic;
    }
    if (!ecrit) return;
    if (!en_vol && !bientot) {
        attendre_point();
        if (nfic > compte_disque) lancer_point(nfic);
    }
    std::int64_t place = place_disque();
    if (place == 0) abandon_disque();
    seuil_point = std::clamp<std::int64_t>(place / 2, 64 << 10, kOctetsPoint);
}

void peut_etre_point(std::int64_t reste = -1) {
    if (taille_point < 0) {
        taille_point = flux.taille();
        nfic_point = nfic;
    }
    if (flux.taille() - taille_point >= seuil_point || horloge::now() - t_point >= std::chrono::seconds(1))
        point_de_reprise(reste);
}

// A slot for rank r; the request is abandoned when memory cannot hold it.
void place_rang(std::int64_t r) {
    while (Nprem.size() <= r) {
        try {
            Nprem.push_back(0);
        } catch (const std::bad_alloc&) {
            abandon_memoire();
        }
    }
}

// Before an append, the file must end right behind the entry of rank np and
// one white space: entries beyond the count (an interrupted run) are cut, and
// ranks that an earlier failed write left out are written first.
bool preparer_ajout() {
    if (!flux.ouvert() || flux.echec()) return false;
    if (!prepare) {
        if (nfic > np) {
            // Entries loaded ahead lie beyond the count: the count is trusted.
            offic = off_de(np);
            nfic = np;
        }
        std::int64_t fin = coupe_apres(offic);
        if (flux.taille() > fin) {
            couper(fin);
            avis("fichier " + std::string(kListe) + " plus long que son compte, coupe apres " +
                 std::to_string(nfic) + " nombres premiers.");
        }
        if (!flux.blanc_avant(fin)) flux.ajouter_blanc();
        prepare = true;
        // Entries this stream appended already (a head rebuilt at opening)
        // are among the nfic whole ones.
        base_ajouts = nfic - flux.entrees_ecrites() - flux.en_attente();
    }
    std::int64_t ecrits = base_ajouts + flux.entrees_ecrites() + flux.en_attente();
    while (ecrits < np && !flux.echec()) {
        flux.ajouter(Nprem[++ecrits]);
        suivre_ajouts();
    }
    return !flux.echec();
}

// The compute step that found c.
void placer_calcule(std::int64_t c) {
    place_rang(np + 1);
    bool ajout = preparer_ajout();
    ++np;
    Npremnp = c;
    Nprem[np] = c;
    if (np > npmax) {
        npmax = np;
        Npremmax = Npremnp;
    }
    if (ajout) {
        flux.ajouter(c);
        suivre_ajouts();
    }
    i = 1;
    j = 1;
}

// Brings the entries behind the rank nfic into the table ahead of their use,
// a stretch of the file at a time, each checked against the prime of its
// rank; the stretch grows while the run goes on loading. Returns why the
// file has no more of them when it has none.
Lot::Arret charger_suite() {
    rang_repere = nfic;
    off_repere = offic;
    std::int64_t depart = offic;
    Lot lot;
    do {
        lot = charger_lot(flux.fd(), depart, nfic, Nprem[nfic], NN - nfic, taille_lot, &Nprem);
        taille_lot = std::min(taille_lot * 2, std::max(lot_max(), kLotMin));
        depart = lot.reprise;
    } while (lot.entrees == 0 && lot.arret == Lot::kSuite);
    if (lot.arret == Lot::kMemoire) abandon_memoire();
    if (lot.entrees > 0) {
        nfic += lot.entrees;
        offic = lot.fin;
    }
    return lot.arret;
}

void calculer() { placer_calcule(premier_apres()); }

// ---------------------------------------------------------------------------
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
        char* debut = reinterpret_cast<char*>(Nprem.donnees() + d);
        char* fin = reinterpret_cast<char*>(Nprem.donnees() + f) + sizeof(std::int64_t);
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

class Blocs : public EnOrdre {
public:
    Blocs(std::int64_t rang, std::int64_t borne, std::uint64_t depart, std::uint64_t plafond,
          std::size_t fenetre, Pages* pages)
        : rang_(rang), borne_(borne), depart_(depart), plafond_(plafond), pieces_(fenetre), pages_(pages) {
        // About 2^15 primes a block near its top.
        pas_ = std::max<std::uint64_t>(1 << 15, static_cast<std::uint64_t>(32768 * ln(static_cast<double>(plafond))));
    }
    bool produire(std::int64_t k, std::size_t s) override {
        std::uint64_t uk = static_cast<std::uint64_t>(k);
        if (uk > (plafond_ - depart_) / pas_) return false;
        std::uint64_t a = depart_ + uk * pas_;
        std::uint64_t b = plafond_ - a < pas_ ? plafond_ : a + pas_ - 1;
        if (pages_) pages_->une_tranche();
        premiers_du_bloc(a, b, pieces_[s].p, pieces_[s].texte);
        return true;
    }
    bool consommer(std::int64_t, std::size_t s) override {
        verifier_signal();
        clos = false;
        const std::vector<std::int64_t>& p = pieces_[s].p;
        std::size_t m = p.size();
        if (rang_ - np < static_cast<std::int64_t>(m)) m = static_cast<std::size_t>(rang_ - np);
        // Up to the first prime above borne.
        std::size_t u = static_cast<std::size_t>(std::upper_bound(p.begin(), p.begin() + m, borne_) - p.begin());
        if (u < m) m = u + 1;
        if (m > 0) prendre(p.data(), m, p.size(), pieces_[s].texte);
        progres_table(npmax);
        lancer_ecriture();
        peut_etre_point(reste());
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
        if (!flux.ouvert() || flux.echec()) return;
        if (fil_point.nombre() > 0 && !point_fini.load(std::memory_order_acquire)) return;
        std::int64_t t = flux.fin_ecrite();
        if (envoye_ < 0 || t < envoye_) envoye_ = t;
        if (t - envoye_ < kEnvoi) return;
        ::sync_file_range(flux.fd(), envoye_, t - envoye_, SYNC_FILE_RANGE_WRITE);
        envoye_ = t;
    }
    static constexpr std::int64_t kEnvoi = 8 << 20;
    std::int64_t envoye_ = -1;
    void prendre(const std::int64_t* p, std::size_t m, std::size_t tout, const std::vector<char>& texte) {
        bool tient = true;
        try {
            Nprem.reserve(static_cast<std::size_t>(np) + m + 1);
        } catch (const std::bad_alloc&) {
            tient = false;
        }
        if (!tient) {
            // The table cannot hold the whole block: step by step, so that
            // the request stops at the very rank the memory runs out.
            for (std::size_t e = 0; e < m; ++e) placer_calcule(p[e]);
            return;
        }
        bool ajout = preparer_ajout();
        // The slots are reserved: the table grows over them without moving.
        Nprem.agrandir(static_cast<std::size_t>(np) + m + 1);
        std::memcpy(Nprem.donnees() + np + 1, p, m * sizeof(std::int64_t));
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
            flux.ajouter_bloc(texte.data(), octets, static_cast<std::int64_t>(m));
            suivre_ajouts();
        }
        i = 1;
        j = 1;
    }
    struct Piece {
        std::vector<std::int64_t> p;
        std::vector<char> texte;
    };
    std::int64_t rang_, borne_;
    std::uint64_t depart_, plafond_, pas_;
    std::vector<Piece> pieces_;
    Pages* pages_;
};

// Compute steps until np reaches rang or the prime of rank np passes borne,
// np being npmax at least NN: in blocks while many primes are wanted.
bool calculer_en_blocs(std::int64_t rang, std::int64_t borne) {
    const std::int64_t p = Nprem[np];
    if (p >= kPlafondBlocs) return false;
    std::uint64_t plafond;
    if (rang - np < kPeuDePremiers) {
        return false;
    } else if (rang < std::numeric_limits<std::int64_t>::max()) {
        // The prime of rank n is below n (ln n + ln ln n) from n = 6 on.
        double n = static_cast<double>(rang);
        double h = n * (ln(n) + ln(ln(n))) + 1000;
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
    if (rang < std::numeric_limits<std::int64_t>::max() && rang >= Nprem.size()) {
        bool tient = true;
        try {
            Nprem.reserve(static_cast<std::size_t>(rang) + 1);
        } catch (const std::bad_alloc&) {
            tient = false;  // the blocks will find out where it stops
        }
        if (tient) pages = std::make_unique<Pages>(Nprem.size(), rang);
    }
    std::size_t fenetre = fenetre_pour(2 << 20);
    Blocs b(rang, borne, static_cast<std::uint64_t>(p) + 1, plafond, fenetre, pages.get());
    en_ordre(b, fenetre);
    return true;
}

// Next ranks the table holds already (np below npmax), or that the last load
// brought in ahead (np at npmax, below nfic and NN), all taken at once: the
// same table and counters as one next rank each, up to rang or to the first
// prime above borne. False when there is none such.
bool rangs_d_avance(std::int64_t rang, std::int64_t borne) {
    std::int64_t fin;
    const bool charges = np == npmax;
    if (!charges) fin = std::min(npmax, rang);
    else if (np < NN && flux.ouvert() && nfic > np) fin = std::min({nfic, NN, rang});
    else return false;
    if (fin <= np + 1) return false;
    if (borne < std::numeric_limits<std::int64_t>::max()) {
        // The ranks held are in increasing order: the last step is the one
        // that reaches the first prime above borne.
        const std::int64_t* d = Nprem.data();
        const std::int64_t* q = std::upper_bound(d + np + 1, d + fin + 1, borne);
        if (q != d + fin + 1) fin = q - d;
    }
    verifier_signal();
    progres_table(fin);
    clos = false;
    if (charges) lu = true;
    np = fin;
    if (charges) {
        npmax = np;
        Npremmax = Nprem[np];
    }
    return true;
}

void avancer(std::int64_t rang, std::int64_t borne) {
    while (np < rang && Nprem[np] <= borne) {
        if (rangs_d_avance(rang, borne)) continue;
        if (np < npmax || np < NN || !calculer_en_blocs(rang, borne)) rang_suivant();
    }
}

void charger() {
    Lot::Arret arret = Lot::kAbime;
    if (flux.ouvert() && nfic >= np) {
        lu = true;
        if (nfic == np) arret = charger_suite();
        if (nfic > np) {
            ++np;
            npmax = np;
            Npremmax = Nprem[np];
            return;
        }
    }
    // The file holds no valid entry of rank np + 1: trust what came before.
    NN = np;
    if (flux.ouvert() && nfic == np)
        couper_apres_valides(arret == Lot::kFin ? "plus court que son compte" : "abime");
    calculer();
}

}  // namespace

void initialiser_fichiers() {
    // Both paths are looked at before either is opened or changed.
    for (const char* c : {kListe, kCompte}) {
        struct stat st;
        if (::stat(c, &st) == 0 && !S_ISREG(st.st_mode)) refuser(c);
    }
    int a = ouvrir_ordinaire(kListe, O_RDONLY);
    int b = ouvrir_ordinaire(kCompte, O_RDONLY);
    bool manque = a < 0 || b < 0;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    if (manque) {
        // Each file is written beside its place and renamed: where the folder
        // cannot take them (a full disk) neither is left empty.
        if (!remplacer(kListe, "2 3 ", false) || !ecrire_compte(2)) {
            avis("ecriture impossible dans ce dossier, fichiers " + std::string(kListe) + " et " +
                 std::string(kCompte) + " non crees : aucun nombre premier ne sera garde.");
            avis_ouverture = true;
        }
    }
}

void initialiser_table() {
    np = 2;
    pos = 4;
    Nprem[1] = 2;
    Nprem[2] = 3;
    npmax = 2;
    Npremmax = 3;
}

// Opens the list for the run and takes its lock: another instance working in
// the same folder holds it for the whole of each of its runs.
void ouvrir_verrouille() {
    if (flux.ouvert()) return;
    if (!flux.ouvrir(kListe)) {
        if (flux.pas_ordinaire()) refuser(kListe);
        return;
    }
    if (::flock(flux.fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    avis("fichier " + std::string(kListe) + " utilise par un autre programme, attente de sa fin.");
    while (::flock(flux.fd(), LOCK_EX) != 0) {
        if (errno != EINTR) return;
        if (signal_recu) {
            attendre_point();
            flux.fermer();
            verifier_signal();
        }
    }
}

void lire_compte() {
    attendre_point();
    ouvrir_verrouille();
    int fd = ouvrir_ordinaire(kCompte, O_RDONLY);
    if (fd < 0) return;
    char b[64];
    std::size_t n = 0;
    for (;;) {
        ssize_t m = ::read(fd, b + n, sizeof b - 1 - n);
        if (m < 0 && errno == EINTR) continue;
        if (m <= 0) break;
        n += static_cast<std::size_t>(m);
        if (n == sizeof b - 1) break;
    }
    ::close(fd);
    b[n] = 0;
    std::size_t q = 0;
    while (q < n && (b[q] == ' ' || b[q] == '\n' || b[q] == '\t' || b[q] == '\r')) ++q;
    std::size_t d = q;
    std::uint64_t val = 0;
    while (q < n && b[q] >= '0' && b[q] <= '9' && q - d < 19) val = val * 10 + (b[q++] - '0');
    std::size_t e = q;
    while (e < n && (b[e] == ' ' || b[e] == '\n' || b[e] == '\t' || b[e] == '\r')) ++e;
    if (q == d || e != n) {
        compte_abime = true;
        return;
    }
    NN = static_cast<std::int64_t>(val);
    compte_disque = NN;
}

void ouvrir_liste() {
    ouvert = true;
    clos = false;
    lu = false;
    prepare = false;
    echec_signale = false;
    taille_lot = kLotMin;
    t_point = horloge::now();
    taille_point = -1;
    seuil_point = std::clamp<std::int64_t>(place_disque() / 2, 64 << 10, kOctetsPoint);
    ouvrir_verrouille();
    if (!flux.ouvert()) {
        if (!avis_ouverture) avis("fichier " + std::string(kListe) + " impossible a ouvrir.");
        avis_ouverture = true;
        return;
    }
    if (nfic < 0) verifier_tete();
    if (compte_abime) {
        if (nfic >= npmax) recompter();
        else {
            NN = nfic;
            compte_abime = false;
        }
    }
}

void positionner(Position p) {
    variante = p;
    if (p == Position::relance) np = 2;
    // The read cursor itself is placed by the first load step: the entries
    // that the positioning re-reads are those the table already holds.
    j = np;
}

void rang_suivant() {
    verifier_signal();
    progres_table(npmax);
    clos = false;
    if (np < npmax) {
        // A rank the table holds: the file's entry is the same prime.
        ++np;
        return;
    }
    if (np < NN) {
        charger();
    } else {
        calculer();
        if ((++pas_point & 1023) == 0) peut_etre_point();
    }
}

void rangs_jusqua(std::int64_t rang) { avancer(rang, std::numeric_limits<std::int64_t>::max()); }

void rangs_au_dela(std::int64_t borne) { avancer(std::numeric_limits<std::int64_t>::max(), borne); }

void cloturer() {
    attendre_point();
    flux.ecrire_attente();
    suivre_ajouts();
    bool echec_liste = flux.echec() && !echec_signale;
    bool echec_compte = false;
    if (NN < np) {
        // Only whole entries are counted.
        std::int64_t n = flux.ouvert() ? nfic : NN;
        if (n > NN) {
            if (!ecrire_compte(n) && flux.ouvert()) {
                // The count cannot be written at all: the list goes back to
                // the count the file still holds, so that the two agree.
                std::int64_t k = std::max<std::int64_t>(std::min(compte_disque, nfic), 2);
                if (k < nfic) {
                    offic = off_de(k);
                    nfic = k;
                    rang_repere = std::min(rang_repere, k);
                    couper(coupe_apres(offic));
                }
                n = nfic;
                echec_compte = true;
            }
            NN = n;
        }
    } else if (variante == Position::reprise) {
        if (lu) pos = off_de(np);
    } else {
        std::int64_t lp = pos;
        if (lu || (variante == Position::saut && nfic >= npmax)) lp = off_de(npmax);
        if (lp > pos) pos = lp;
    }
    if (echec_liste || echec_compte) {
        echec_signale = true;
        std::string quoi = echec_compte ? (echec_liste ? std::string(kListe) + " et " + kCompte : std::string(kCompte))
                                        : std::string(kListe);
        avis("ecriture impossible dans " + quoi + ", " + std::to_string(nfic) + " nombres premiers gardes.");
    }
    if (variante == Position::relance) {
        np = npmax;
        Npremnp = Npremmax;
    }
    clos = true;
}

void fermer_liste() {
    attendre_point();
    flux.fermer();
    liberer_tampons();
    ouvert = false;
}

bool run_ouvert() { return ouvert; }

void avis_memoire() {
    avis("memoire insuffisante pour cette demande, abandon (" + std::to_string(npmax) +
         " nombres premiers gardes).");
}

std::int64_t place_table() { return Nprem.place(); }

void exiger_place(std::int64_t rang) {
    if (rang >= Nprem.size() && rang - (Nprem.size() - 1) > Nprem.place()) abandon_memoire();
    // The list file grows by the entries above those it holds, each at most
    // as long as the largest prime of the request and a blank.
    // Where there is no list to keep them in, nothing is written.
    attendre_point();
    std::int64_t tenus = std::max({NN, npmax, compte_disque});
    if (rang > tenus && ::access(kListe, F_OK) == 0) {
        double x = static_cast<double>(rang);
        double p = rang < 6 ? 13 : x * (std::log(x) + std::log(std::log(x)));
        double octets = static_cast<double>(rang - tenus) * (std::floor(std::log10(p)) + 2);
        if (octets > static_cast<double>(place_disque())) abandon_disque();
    }
}

void terminer_run() {
    attendre_point();
    if (!ouvert) return;
    if (!clos) cloturer();
    fermer_liste();
}

}  // namespace premiers
