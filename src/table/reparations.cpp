// Repairs of the list and count files: the damage a run finds (a bad head, a
// count that is no number, another file in the list's place) and what it keeps.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "avis.h"
#include "chiffres.h"
#include "etat_run.h"
#include "systeme.h"

namespace premiers {

namespace {

// White space behind the last entry beyond this is damage.
constexpr std::int64_t kBlancsMax = 16;

}  // namespace

// True while the path still names the list this run works on. The first time
// it does not (the file replaced or unlinked by someone else), nothing more
// is written to that file nor counted for it; the next run takes the file the
// path then names as it is.
bool EtatRun::liste_en_place() {
    if (perdue) return false;
    if (!flux.ouvert() || nomme_encore(kListe, flux.fd())) return true;
    perdue = true;
    flux.abandonner();
    echec_signale = true;
    avis("fichier " + std::string(kListe) +
         " remplace ou supprime par un autre programme : les nombres premiers calcules restent en memoire.");
    return false;
}

// Where the file is cut behind the digits that end at off: behind the white
// space that follows them, or behind one blank of it when there is more than
// a few bytes of it.
std::int64_t EtatRun::coupe_apres(std::int64_t off) {
    char b[kBlancsMax + 1];
    ssize_t n = systeme::lire_a(flux.fd(), b, sizeof b, static_cast<off_t>(off));
    std::int64_t w = 0;
    while (w < n && octets::blanc(b[w])) ++w;
    return off + (w > kBlancsMax ? 1 : w);
}

// The offset right behind the digits of the entry of rank rg, for rg <= nfic,
// read on from the mark (from the head when rg lies below it).
std::int64_t EtatRun::off_de(std::int64_t rg) {
    assert(rg <= fic.n());
    if (rg == fic.n()) return fic.fin();
    std::int64_t x;
    if (rg < fic.rang_repere()) {
        flux.lire_depuis(0);
        flux.lire_nombre(x);
        flux.lire_nombre(x);
        fic.marquer(2, flux.position());
    }
    flux.lire_depuis(fic.off_repere());
    std::int64_t lu_jusqua = fic.rang_repere();
    while (lu_jusqua < rg && flux.lire_nombre(x) == FluxListe::kNombre) ++lu_jusqua;
    fic.marquer(lu_jusqua, flux.position());
    return fic.off_repere();
}

// The file is damaged behind the entry of rank nfic: keep what comes before.
void EtatRun::couper_apres_valides(const char* quoi) {
    std::int64_t coupe = coupe_apres(fic.fin());
    points.couper(flux, coupe);
    avis("fichier " + std::string(kListe) + " " + quoi + ", " + std::to_string(fic.n()) +
         " nombres premiers gardes.");
}

// The list cut down to its first n entries, which end at off, with n entries
// counted in the count file.
void EtatRun::tete_refaite(std::int64_t n, std::int64_t off) {
    fic.poser(n, off);
    NN = n;
    compte_abime = false;
    ecrire_compte(n);
}

bool trou_en_tete(int fd) {
    char b[1 << 16];
    ssize_t n = systeme::lire_a(fd, b, sizeof b, 0);
    if (n <= 0 || b[0] != 0) return false;
    // The hole's whole blocks are skipped where the file system says where
    // its data starts; the NUL bytes of a block it shares with the entries
    // are read through, a few blocks at most.
    off_t off = ::lseek(fd, 0, SEEK_DATA);
    if (off < 0) return false;
    for (int lus = 0; lus < 64; ++lus) {
        n = systeme::lire_a(fd, b, sizeof b, off);
        if (n <= 0) return false;
        ssize_t q = 0;
        while (q < n && b[q] == 0) ++q;
        if (q == n) {
            off += n;
            continue;
        }
        // Then entries: digits and white space, a digit among them.
        ssize_t bout = std::min<ssize_t>(n, q + 64);
        bool chiffre = false;
        for (ssize_t e = q; e < bout; ++e) {
            if (octets::chiffre(b[e])) chiffre = true;
            else if (!octets::blanc(b[e])) return false;
        }
        return chiffre;
    }
    return false;
}

void EtatRun::verifier_tete() {
    std::int64_t a1v = 0, a2v = 0;
    flux.lire_depuis(0);
    FluxListe::Lu lu1 = flux.lire_nombre(a1v);
    if (lu1 == FluxListe::kAbime && trou_en_tete(flux.fd())) lu1 = FluxListe::kFin;  // rebuilt below
    if (lu1 == FluxListe::kAbime || (lu1 == FluxListe::kNombre && a1v != 2)) pas_une_liste();
    bool ok = lu1 == FluxListe::kNombre && flux.lire_nombre(a2v) == FluxListe::kNombre && a2v == 3;
    if (ok) {
        fic.poser(2, flux.position());
        return;
    }
    // The head is made afresh only in the folder's own file: through a link,
    // or in a file with other names, it would rewrite someone else's file.
    struct stat nom, ouvert;
    if (::lstat(kListe, &nom) != 0 || !S_ISREG(nom.st_mode) || nom.st_nlink != 1 ||
        ::fstat(flux.fd(), &ouvert) != 0 || ouvert.st_dev != nom.st_dev || ouvert.st_ino != nom.st_ino)
        pas_une_liste();
    points.couper(flux, 0);
    flux.ajouter(2);
    flux.ajouter(3);
    if (!flux.ecrire_attente()) {
        // Not even the head could be written (a full disk): the list is
        // empty, and so is the count.
        tete_refaite(0, 0);
        echec_signale = true;
        if (!reprise_en_cours) avis("fichier " + std::string(kListe) + " abime des son debut, ecriture impossible, 0 nombres premiers gardes.");
        return;
    }
    tete_refaite(2, 3);
    if (!reprise_en_cours) avis("fichier " + std::string(kListe) + " abime des son debut, refait avec 2 nombres premiers.");
}

// The count file could not be read as a number: count the whole entries that
// follow the last one known, cut what follows them (damage, or more white
// space than a few bytes) and write the count anew.
void EtatRun::recompter() {
    std::int64_t n = fic.n(), prec = Nprem[fic.n()], off = fic.fin(), bout = fic.fin();
    Lot lot;
    do {
        lot = charger_lot(flux.fd(), off, n, prec, std::numeric_limits<std::int64_t>::max() - n,
                          lot_max(), nullptr);
        n += lot.entrees;
        prec = lot.dernier;
        if (lot.entrees > 0) bout = lot.fin;
        off = lot.reprise;
    } while (lot.arret == Lot::kSuite);
    if (lot.arret == Lot::kMemoire) {
        // Not enough memory to read the list through: both files are left
        // as they are, and the next run counts again.
        NN = fic.n();
        abandon_memoire();
    }
    // Damage, or a run of white space behind the last entry, goes with the
    // count's repair.
    std::int64_t coupe = coupe_apres(bout);
    if (lot.arret != Lot::kFin || flux.taille() > coupe) points.couper(flux, coupe);
    NN = n;
    compte_abime = false;
    if (ecrire_compte(n))
        avis("fichier " + std::string(kCompte) + " illisible, compte refait : " + std::to_string(n) +
             " nombres premiers.");
    else
        avis("fichier " + std::string(kCompte) + " illisible et ecriture impossible dans " + std::string(kCompte) +
             " : compte de " + std::to_string(n) + " nombres premiers garde en memoire.");
}

// The list is not the file the last run left (another file now has its name,
// or it is shorter than it was): what was known of it is forgotten and the
// file taken as it now is. Its head and then its entries are checked as a
// load checks them, as far as the table reaches; where the valid entries end
// before the table does, the rest of the file goes and the table's primes
// take their place, in order, the count following them.
void EtatRun::reprendre_liste() {
    fic.oublier();
    verifier_tete();
    if (fic.n() < 2) return;
    Lot lot;
    lot.arret = Lot::kFin;
    std::int64_t off = fic.fin();
    while (fic.n() < npmax) {
        lot = charger_lot(flux.fd(), off, fic.n(), Nprem[fic.n()], npmax - fic.n(), lot_max(), nullptr);
        if (lot.arret == Lot::kMemoire) abandon_memoire();
        if (lot.entrees > 0) fic.etendre(fic.n() + lot.entrees, lot.fin);
        off = lot.reprise;
        if (lot.arret != Lot::kSuite) break;
    }
    fic.marquer_fin();
    if (fic.n() >= npmax || flux.lecture_seule()) return;
    // Damage goes even where nothing can be appended (a full disk): the
    // count then says the valid entries.
    std::int64_t coupe = coupe_apres(fic.fin());
    if (flux.taille() > coupe) points.couper(flux, coupe);
    if (!flux.blanc_avant(coupe)) flux.ajouter_blanc();
    std::int64_t avant = flux.entrees_ecrites() + flux.en_attente();
    for (std::int64_t rg = fic.n() + 1; rg <= npmax && !flux.echec(); ++rg) flux.ajouter(Nprem[rg]);
    flux.ecrire_attente();
    std::int64_t faits = flux.entrees_ecrites() - avant;
    if (faits > 0) fic.etendre(fic.n() + faits, flux.fin_ecrite() - 1);
    fic.marquer_fin();
    NN = fic.n();
    compte_abime = false;
    ecrire_compte(fic.n());
    if (lot.arret == Lot::kAbime && !reprise_en_cours)
        avis("fichier " + std::string(kListe) + " abime, complete avec la table : " + std::to_string(fic.n()) +
             " nombres premiers gardes.");
}

}  // namespace premiers

namespace premiers {

namespace {
constexpr std::int64_t kOctetsTete = 4096;
constexpr std::int64_t kOctetsQueue = 24;  // an entry of 19 digits and white space around it

std::string octets_a(int fd, std::int64_t off, std::int64_t n) {
    std::string b(static_cast<std::size_t>(n), '\0');
    std::size_t lus = systeme::lire_tout_a(fd, b.data(), b.size(), static_cast<off_t>(off));
    b.resize(lus);
    return b;
}
}  // namespace

// At the end of a run, what the list holds at its head and at its last entry
// known: the next run compares them with the file then.
void EtatRun::retenir_tete() {
    tete_connue.clear();
    queue_connue.clear();
    off_queue = 0;
    if (!flux.ouvert() || perdue || fic.n() < 2) return;
    tete_connue = octets_a(flux.fd(), 0, std::min(fic.fin(), kOctetsTete));
    off_queue = std::max<std::int64_t>(fic.fin() - kOctetsQueue, 0);
    queue_connue = octets_a(flux.fd(), off_queue, fic.fin() - off_queue);
}

// True when the list still holds, at its head and at its last entry known,
// the bytes the last run left there: two short reads, under the lock.
bool EtatRun::tete_intacte() {
    if (tete_connue.empty()) return true;  // nothing known to compare: the file's identity decides
    return octets_a(flux.fd(), 0, static_cast<std::int64_t>(tete_connue.size())) == tete_connue &&
           octets_a(flux.fd(), off_queue, static_cast<std::int64_t>(queue_connue.size())) == queue_connue;
}

// Another program cut, lengthened or wrote over the list during this run, which stopped
// writing to it at once: the file is taken as it now is, as the next run
// would take it, its entries checked and the table's primes put back behind
// the valid ones, the count following them.
void EtatRun::liste_changee() {
    flux.reprendre();
    prepare = false;
    echec_signale = true;
    // One notice says it all: the mends of the head or of the entries that
    // reprendre_liste makes are its own.
    struct Taire {
        bool& b;
        explicit Taire(bool& x) : b(x) { b = true; }
        ~Taire() { b = false; }
    } taire(reprise_en_cours);
    reprendre_liste();
    if (fic.n() >= 2) flux.retenir_tete(fic.fin());
    avis("fichier " + std::string(kListe) + " modifie par un autre programme pendant le calcul, repris tel qu'il est : " +
         std::to_string(fic.n()) + " nombres premiers gardes.");
}

}  // namespace premiers
