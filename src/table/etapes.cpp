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

#include "systeme.h"
#include "avis.h"
#include "bornes.h"
#include "chargement.h"
#include "etat.h"
#include "fichier_liste.h"
#include "moteur.h"
#include "parallele.h"
#include "partage.h"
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
bool avis_lecture = false;    // the list can only be read, and it was said
// The folder's lock: taken on the folder (or, where the folder cannot be
// opened, on the list itself) for the whole of each engine run.
int fd_dossier = -2;  // -2: not opened yet
int fd_verrou = -1;   // the descriptor the lock is held on, -1 none
// The list as the last run left it; a run that finds another file there, or a
// shorter one, takes the file as it is. perdue: the path stopped naming the
// list during the run (replaced, unlinked), nothing more written to it.
Identite connue;
bool perdue = false;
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

// A file whose first entry is not 2 is no list of primes, damaged or not (a
// link to some other file, a file put there by mistake): it is never
// rewritten; the program ends, both files as they are.
[[noreturn]] void pas_une_liste() {
    attendre_point();
    avis("fichier " + std::string(kListe) +
         " qui n'est pas une liste de nombres premiers (sa premiere entree n'est pas 2), fin du programme.");
    sortie.vider();
    std::exit(2);
}

int ouvrir_ordinaire(const char* chemin, int flags) {
    std::string refus;
    int fd = ouvrir_sans_attente(chemin, flags, refus);
    if (!refus.empty()) refuser(refus.c_str());
    return fd;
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
    // A count beside a list that is no longer this one would describe
    // another file.
    point_ok = nomme_encore(kListe, fd) && ecrire_compte_fichier(n, true, point_refus);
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

// True while the path still names the list this run works on. The first time
// it does not (the file replaced or unlinked by someone else), nothing more
// is written to that file nor counted for it; the next run takes the file the
// path then names as it is.
bool liste_en_place() {
    if (perdue) return false;
    if (!flux.ouvert() || nomme_encore(kListe, flux.fd())) return true;
    perdue = true;
    flux.abandonner();
    echec_signale = true;
    avis("fichier " + std::string(kListe) +
         " remplace ou supprime par un autre programme : les nombres premiers calcules restent en memoire.");
    return false;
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
    ssize_t n = systeme::lire_a(flux.fd(), b, sizeof b, static_cast<off_t>(off));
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
    FluxListe::Lu l1 = flux.lire_nombre(a1v);
    if (l1 == FluxListe::kAbime || (l1 == FluxListe::kNombre && a1v != 2)) pas_une_liste();
    bool ok = l1 == FluxListe::kNombre && flux.lire_nombre(a2v) == FluxListe::kNombre && a2v == 3;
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

}  // namespace

std::int64_t place_disque() {
    struct statvfs fs;
    if (::statvfs(".", &fs) != 0 || fs.f_frsize == 0) return std::numeric_limits<std::int64_t>::max();
    long double libre = static_cast<long double>(fs.f_bavail) * fs.f_frsize;
    long double total = static_cast<long double>(fs.f_blocks) * fs.f_frsize;
    long double reserve = std::min<long double>(64.0L * (1 << 20), total / 32);
    long double dispo = libre - reserve;
    if (dispo <= 0) return 0;
    return dispo >= 9e18L ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(dispo);
}

namespace {

// The list may grow by the room the disk has left, less its reserve, and
// no more: the table goes on in memory beyond what the files keep.
void borner_au_disque(std::int64_t place) {
    std::int64_t fin = flux.fin_ecrite();
    flux.limiter(place >= std::numeric_limits<std::int64_t>::max() - fin ? -1 : fin + place);
}

// A checkpoint: the entries appended so far reach the disk, then the count
// that says them, on the checkpoint's thread. While the last one is still in flight, the next is
// tried again at the next call; one in flight for longer than half a second
// (a disk slower than the appends) is waited for, so that the work the disk
// has not taken in stays short; the list is kept within the disk's room.
// A request whose end is a quarter of a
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
        if (nfic > compte_disque && liste_en_place()) lancer_point(nfic);
    }
    if (!flux.ouvert() || flux.echec()) return;
    std::int64_t place = place_disque();
    borner_au_disque(place);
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
        double h = bornes::rang_vers_premier_max(static_cast<double>(rang)) + 1000;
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

namespace {

// Takes the folder's lock, waiting for another instance's run to end, with
// one notice. Where locks cannot be had, the program goes on without one.
void prendre_verrou() {
    if (fd_verrou >= 0) return;
    if (fd_dossier == -2) fd_dossier = ouvrir_dossier();
    int fd = fd_dossier >= 0 ? fd_dossier : flux.fd();
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return;
        avis("fichier " + std::string(kListe) + " utilise par un autre programme, attente de sa fin.");
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return;
            if (signal_recu) {
                attendre_point();
                flux.fermer();
                verifier_signal();
            }
        }
    }
    fd_verrou = fd;
}

void rendre_verrou() {
    if (fd_verrou < 0) return;
    if (fd_verrou == fd_dossier) ::flock(fd_verrou, LOCK_UN);
    fd_verrou = -1;  // a lock on the list goes with its closing
}

// True when either file is missing: it cannot be opened for reading, or the
// list is empty. A file that is there but not a regular one ends the program.
bool fichiers_manquants() {
    int a = ouvrir_ordinaire(kListe, O_RDONLY);
    int b = ouvrir_ordinaire(kCompte, O_RDONLY);
    struct stat st;
    bool manque = a < 0 || b < 0 || (::fstat(a, &st) == 0 && st.st_size == 0);
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return manque;
}

// The first entry of the list, read from its first bytes: anything but 2
// there (a word, another number) and the file is no list. A file of white
// space only is left to the first run's check of its head.
void verifier_premiere_entree() {
    int fd = ouvrir_ordinaire(kListe, O_RDONLY);
    if (fd < 0) return;
    char b[256];
    ssize_t n = systeme::lire_a(fd, b, sizeof b, 0);
    ::close(fd);
    auto blanc = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    ssize_t q = 0;
    while (q < n && blanc(b[q])) ++q;
    if (q == n) return;
    ssize_t d = q;
    while (q < n && b[q] >= '0' && b[q] <= '9') ++q;
    // Leading zeros read as the number they precede.
    ssize_t z = d;
    while (z + 1 < q && b[z] == '0') ++z;
    bool deux = q == z + 1 && b[z] == '2' && (q == n || blanc(b[q]));
    if (!deux) pas_une_liste();
}

// The list is not the file the last run left (another file now has its name,
// or it is shorter than it was): what was known of it is forgotten and the
// file taken as it now is. Its head and then its entries are checked as a
// load checks them, as far as the table reaches; where the valid entries end
// before the table does, the rest of the file goes and the table's primes
// take their place, in order, the count following them.
void reprendre_liste() {
    nfic = -1;
    offic = 0;
    rang_repere = 0;
    off_repere = 0;
    verifier_tete();
    if (nfic < 2) return;
    Lot lot;
    lot.arret = Lot::kFin;
    std::int64_t off = offic;
    while (nfic < npmax) {
        lot = charger_lot(flux.fd(), off, nfic, Nprem[nfic], npmax - nfic, lot_max(), nullptr);
        if (lot.arret == Lot::kMemoire) abandon_memoire();
        if (lot.entrees > 0) {
            nfic += lot.entrees;
            offic = lot.fin;
        }
        off = lot.reprise;
        if (lot.arret != Lot::kSuite) break;
    }
    rang_repere = nfic;
    off_repere = offic;
    if (nfic >= npmax || flux.lecture_seule()) return;
    // Damage goes even where nothing can be appended (a full disk): the
    // count then says the valid entries.
    std::int64_t fin = coupe_apres(offic);
    if (flux.taille() > fin) couper(fin);
    if (!flux.blanc_avant(fin)) flux.ajouter_blanc();
    std::int64_t avant = flux.entrees_ecrites() + flux.en_attente();
    for (std::int64_t r = nfic + 1; r <= npmax && !flux.echec(); ++r) flux.ajouter(Nprem[r]);
    flux.ecrire_attente();
    std::int64_t faits = flux.entrees_ecrites() - avant;
    if (faits > 0) {
        nfic += faits;
        offic = flux.fin_ecrite() - 1;
    }
    rang_repere = nfic;
    off_repere = offic;
    NN = nfic;
    compte_abime = false;
    ecrire_compte(nfic);
    if (lot.arret == Lot::kAbime)
        avis("fichier " + std::string(kListe) + " abime, complete avec la table : " + std::to_string(nfic) +
             " nombres premiers gardes.");
}

}  // namespace

void initialiser_fichiers() {
    // Both paths are looked at before either is opened or changed.
    for (const char* c : {kListe, kCompte}) {
        struct stat st;
        if (::stat(c, &st) == 0 && !S_ISREG(st.st_mode)) refuser(c);
    }
    for (const char* c : {kListe, kCompte}) nettoyer_a_cote(c);
    if (!fichiers_manquants()) {
        verifier_premiere_entree();
        return;
    }
    // The creation takes the lock every run takes: other instances starting
    // at the same moment find the files made, whole, once they have it.
    try {
        prendre_verrou();
    } catch (const Abandon&) {
        return;  // Ctrl-C while another instance works: its files are left to it
    }
    if (fichiers_manquants()) {
        // Each file is written beside its place and renamed: where the folder
        // cannot take them (a full disk) neither is left empty.
        if (!remplacer(kListe, "2 3 ", false) || !ecrire_compte(2)) {
            avis("ecriture impossible dans ce dossier, fichiers " + std::string(kListe) + " et " +
                 std::string(kCompte) + " non crees : aucun nombre premier ne sera garde.");
            avis_ouverture = true;
        }
    } else {
        verifier_premiere_entree();
    }
    rendre_verrou();
}

void initialiser_table() {
    np = 2;
    pos = 4;
    Nprem[1] = 2;
    Nprem[2] = 3;
    npmax = 2;
    Npremmax = 3;
}

// Takes the lock, then opens the list for the run: another instance working
// in the same folder holds the lock for the whole of each of its runs.
void ouvrir_verrouille() {
    prendre_verrou();
    if (flux.ouvert()) return;
    if (!flux.ouvrir(kListe)) {
        if (flux.pas_ordinaire()) refuser(kListe);
        return;
    }
    prendre_verrou();  // on the list itself, where the folder gave none
}

void lire_compte() {
    attendre_point();
    ouvrir_verrouille();
    int fd = ouvrir_ordinaire(kCompte, O_RDONLY);
    if (fd < 0) return;
    char b[64];
    std::size_t n = systeme::lire_tout(fd, b, sizeof b - 1);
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
    perdue = false;
    if (!flux.ouvert()) {
        if (!avis_ouverture) avis("fichier " + std::string(kListe) + " impossible a ouvrir.");
        avis_ouverture = true;
        return;
    }
    if (flux.lecture_seule()) {
        // Read and used all the same; what is computed stays in memory.
        echec_signale = true;
        if (!avis_lecture)
            avis("fichier " + std::string(kListe) +
                 " en lecture seule : les nombres premiers calcules ne seront pas gardes.");
        avis_lecture = true;
    }
    borner_au_disque(place_disque());
    Identite ici = identite(flux.fd());
    if (nfic >= 0 && (!connue.connue() || !ici.meme_fichier(connue) || ici.taille < connue.taille))
        reprendre_liste();
    else if (nfic < 0)
        verifier_tete();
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

void rangs_jusqua(std::int64_t cible) { avancer(cible, std::numeric_limits<std::int64_t>::max()); }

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
        if (n > NN && liste_en_place()) {
            if (!ecrire_compte(n) && flux.ouvert()) {
                // The count cannot be written at all: the list goes back to
                // the count the file still holds, so that the two agree.
                std::int64_t garde = std::max<std::int64_t>(std::min(compte_disque, nfic), 2);
                if (garde < nfic) {
                    offic = off_de(garde);
                    nfic = garde;
                    rang_repere = std::min(rang_repere, garde);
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
    if (echec_liste && !echec_compte && flux.plein()) {
        // The files keep what the disk holds; the table the rest.
        echec_signale = true;
        avis("place insuffisante sur le disque, " + std::to_string(nfic) +
             " nombres premiers gardes dans les fichiers.");
    } else if (echec_liste || echec_compte) {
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
    if (flux.ouvert()) {
        // What the next run compares the list with.
        flux.ecrire_attente();
        connue = perdue ? Identite{} : identite(flux.fd());
    }
    flux.fermer();
    rendre_verrou();
    liberer_tampons();
    ouvert = false;
}

bool run_ouvert() { return ouvert; }

void avis_memoire() {
    avis("memoire insuffisante pour cette demande, abandon (" + std::to_string(npmax) +
         " nombres premiers gardes).");
}

std::int64_t place_table() { return Nprem.place(); }

void exiger_place(std::int64_t cible) {
    // The disk is no reason to refuse: the files keep what it holds.
    if (cible >= Nprem.size() && cible - (Nprem.size() - 1) > Nprem.place()) abandon_memoire();
}

std::int64_t rang_sur_disque() {
    constexpr std::int64_t kSans = std::numeric_limits<std::int64_t>::max();
    if (!flux.ouvert() || flux.echec()) return kSans;  // nothing would be written
    std::int64_t place = place_disque();
    if (place == kSans) return kSans;
    place -= static_cast<std::int64_t>(flux.taille() - flux.fin_ecrite());
    if (place < 0) place = 0;
    // The files hold the entries up to rank tenus. Every entry beyond it is at
    // most as long as that of the highest rank reached and a blank: the first
    // estimate's length gives a rank that surely fits.
    const std::int64_t tenus = std::max(NN, nfic);
    auto longueur = [](std::int64_t rg) {
        double x = static_cast<double>(std::max<std::int64_t>(rg, 6));
        return std::floor(std::log10(bornes::rang_vers_premier_max(x))) + 2;
    };
    double estime = static_cast<double>(tenus) + static_cast<double>(place) / longueur(tenus);
    if (estime >= 9e18) return kSans;
    estime = static_cast<double>(tenus) + static_cast<double>(place) / longueur(static_cast<std::int64_t>(estime));
    return static_cast<std::int64_t>(estime);
}

void terminer_run() {
    attendre_point();
    if (!ouvert) {
        // A count read with no run behind it (yet): the list and the lock
        // go, nothing learnt of the file.
        flux.fermer();
        rendre_verrou();
        return;
    }
    if (!clos) cloturer();
    fermer_liste();
}

}  // namespace premiers
