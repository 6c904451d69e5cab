// Appending to the list: the compute step's prime taken into the table and the
// file, the file made ready behind its last whole entry, and the disk's room.
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "avis.h"
#include "bornes.h"
#include "etat_run.h"
#include "tableau.h"

namespace premiers {

namespace {

// The folder's file system holds its files in memory (tmpfs, ramfs): the
// list's pages are charged to the memory limits the table is held to.
bool disque_en_memoire() {
    struct statfs fs;
    return ::statfs(".", &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

}  // namespace

std::int64_t place_disque() {
    struct statvfs fs;
    if (::statvfs(".", &fs) != 0 || fs.f_frsize == 0) return std::numeric_limits<std::int64_t>::max();
    long double libre = static_cast<long double>(fs.f_bavail) * fs.f_frsize;
    long double total = static_cast<long double>(fs.f_blocks) * fs.f_frsize;
    long double reserve = std::min<long double>(64.0L * (1 << 20), total / 32);
    long double dispo = libre - reserve;
    if (disque_en_memoire()) {
        // The list and the table share the memory the process may still
        // take: the list's room is what the table's slots mapped and not
        // filled yet leave of it (the part promised to the list is its own).
        std::uint64_t m = memoire_libre() + promis_au_fichier();
        std::uint64_t table = Nprem.octets_a_venir();
        dispo = std::min<long double>(dispo, m > table ? static_cast<long double>(m - table) : 0.0L);
    }
    if (dispo <= 0) return 0;
    return dispo >= 9e18L ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(dispo);
}

// The list may grow by the room the disk has left, less its reserve, and
// no more: the table goes on in memory beyond what the files keep. On a
// file system held in memory the list gets a slice of that room, an eighth
// and at least 16 MB, promised to it and left out of the table's room; the
// next checkpoint, which comes before half of it is written, gives the next
// slice. Returns the room given.
std::int64_t EtatRun::borner_au_disque(std::int64_t place) {
    const bool memoire = disque_en_memoire();
    if (memoire) place = std::min<std::int64_t>(place, std::max<std::int64_t>(16 << 20, place / 8));
    std::int64_t ecrit = flux.fin_ecrite();
    flux.limiter(place >= std::numeric_limits<std::int64_t>::max() - ecrit ? -1 : ecrit + place);
    promettre_au_fichier(memoire && place > 0 ? static_cast<std::uint64_t>(place) : 0);
    return place;
}

// Entries this run has appended and written out.
void EtatRun::suivre_ajouts() {
    std::int64_t n = flux.entrees_ecrites();
    if (prepare && base_ajouts + n > fic.n()) fic.etendre(base_ajouts + n, flux.fin_ecrite() - 1);  // "digits "
}

namespace {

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

}  // namespace

// Before an append, the file must end right behind the entry of rank np and
// one white space: entries beyond the count (an interrupted run) are cut, and
// ranks that an earlier failed write left out are written first.
bool EtatRun::preparer_ajout() {
    if (!flux.ouvert() || flux.echec()) return false;
    if (!prepare) {
        if (fic.n() > np) {
            // Entries loaded ahead lie beyond the count: the count is trusted.
            std::int64_t off = off_de(np);
            fic.ramener(np, off);
        }
        std::int64_t coupe = coupe_apres(fic.fin());
        if (flux.taille() > coupe) {
            points.couper(flux, coupe);
            avis("fichier " + std::string(kListe) + " plus long que son compte, coupe apres " +
                 std::to_string(fic.n()) + " nombres premiers.");
        }
        if (!flux.blanc_avant(coupe)) flux.ajouter_blanc();
        prepare = true;
        // Entries this stream appended already (a head rebuilt at opening)
        // are among the nfic whole ones.
        base_ajouts = fic.n() - flux.entrees_ecrites() - flux.en_attente();
    }
    std::int64_t ecrits = base_ajouts + flux.entrees_ecrites() + flux.en_attente();
    assert(ecrits <= np || flux.echec());
    while (ecrits < np && !flux.echec()) {
        flux.ajouter(Nprem[++ecrits]);
        suivre_ajouts();
    }
    return !flux.echec();
}

// The compute step that found c.
void EtatRun::placer_calcule(std::int64_t c) {
    place_rang(np + 1);
    try {
        Nprem.tenir(c);
    } catch (const std::bad_alloc&) {
        abandon_memoire();
    }
    bool ajout = preparer_ajout();
    assert(c > Nprem[np]);
    ++np;
    Npremnp = c;
    Nprem.poser(np, c);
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

void EtatRun::calculer() { placer_calcule(premier_apres()); }

std::int64_t EtatRun::rang_sur_disque() {
    constexpr std::int64_t kSans = std::numeric_limits<std::int64_t>::max();
    if (!flux.ouvert() || flux.echec()) return kSans;  // nothing would be written
    std::int64_t place = place_disque();
    if (place == kSans) return kSans;
    place -= static_cast<std::int64_t>(flux.taille() - flux.fin_ecrite());
    return rang_dans_la_place(std::max(NN, fic.n()), place);
}

std::int64_t rang_dans_la_place(std::int64_t tenus, std::int64_t place) {
    constexpr std::int64_t kSans = std::numeric_limits<std::int64_t>::max();
    if (place == kSans) return kSans;
    if (place < 0) place = 0;
    // Every entry beyond rank tenus is at most as long as that of the highest
    // rank reached and a blank: the first estimate, made with the length at
    // tenus, reaches at least as far as the list can, and its length gives a
    // rank that surely fits.
    auto longueur = [](std::int64_t rg) {
        double x = static_cast<double>(std::max<std::int64_t>(rg, 6));
        return std::floor(std::log10(bornes::rang_vers_premier_max(x))) + 2;
    };
    double estime = static_cast<double>(tenus) + static_cast<double>(place) / longueur(tenus);
    if (estime >= 9e18) return kSans;
    estime = static_cast<double>(tenus) + static_cast<double>(place) / longueur(static_cast<std::int64_t>(estime));
    return static_cast<std::int64_t>(estime);
}

std::int64_t rang_sur_disque() { return le_run.rang_sur_disque(); }

std::int64_t place_table() { return Nprem.place(); }

void exiger_place(std::int64_t cible) {
    // The disk is no reason to refuse: the files keep what it holds.
    if (cible >= Nprem.size() && cible - (Nprem.size() - 1) > Nprem.place()) abandon_memoire();
}

}  // namespace premiers
