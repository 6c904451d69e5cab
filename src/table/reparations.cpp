// Repairs of the list and count files: the damage a run finds (a bad head, a
// count that is no number, another file in the list's place) and what it keeps.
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

void EtatRun::verifier_tete() {
    std::int64_t a1v = 0, a2v = 0;
    flux.lire_depuis(0);
    FluxListe::Lu lu1 = flux.lire_nombre(a1v);
    if (lu1 == FluxListe::kAbime || (lu1 == FluxListe::kNombre && a1v != 2)) pas_une_liste();
    bool ok = lu1 == FluxListe::kNombre && flux.lire_nombre(a2v) == FluxListe::kNombre && a2v == 3;
    if (ok) {
        fic.poser(2, flux.position());
        return;
    }
    points.couper(flux, 0);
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
    ecrire_compte(n);
    avis("fichier " + std::string(kCompte) + " illisible, compte refait : " + std::to_string(n) +
         " nombres premiers.");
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
    if (lot.arret == Lot::kAbime)
        avis("fichier " + std::string(kListe) + " abime, complete avec la table : " + std::to_string(fic.n()) +
             " nombres premiers gardes.");
}

}  // namespace premiers
