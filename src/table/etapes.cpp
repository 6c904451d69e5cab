// The steps of one engine run: the list opened and positioned, each next rank
// held, loaded or computed, the run closed out; the table and the run state.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "avis.h"
#include "etat_run.h"
#include "progres.h"
#include "signaux.h"

namespace premiers {

EtatRun le_run;

void abandon_memoire() {
    avis_memoire();
    throw Abandon{false};
}

// Brings the entries behind the rank nfic into the table ahead of their use,
// a stretch of the file at a time, each checked against the prime of its
// rank; the stretch grows while the run goes on loading. Returns why the
// file has no more of them when it has none.
Lot::Arret EtatRun::charger_suite() {
    fic.marquer_fin();
    std::int64_t depart = fic.fin();
    Lot lot;
    do {
        lot = charger_lot(flux.fd(), depart, fic.n(), Nprem[fic.n()], NN - fic.n(), taille_lot, &Nprem);
        taille_lot = std::min(taille_lot * 2, std::max(lot_max(), kLotMin));
        depart = lot.reprise;
    } while (lot.entrees == 0 && lot.arret == Lot::kSuite);
    if (lot.arret == Lot::kMemoire) abandon_memoire();
    if (lot.entrees > 0) fic.etendre(fic.n() + lot.entrees, lot.fin);
    return lot.arret;
}

// Next ranks the table holds already (np below npmax), or that the last load
// brought in ahead (np at npmax, below nfic and NN), all taken at once: the
// same table and counters as one next rank each, up to cible or to the first
// prime above borne. False when there is none such.
bool EtatRun::rangs_d_avance(std::int64_t cible, std::int64_t borne) {
    std::int64_t dernier;
    const bool charges = np == npmax;
    if (!charges) dernier = std::min(npmax, cible);
    else if (np < NN && flux.ouvert() && fic.n() > np) dernier = std::min({fic.n(), NN, cible});
    else return false;
    if (dernier <= np + 1) return false;
    if (borne < std::numeric_limits<std::int64_t>::max()) {
        // The ranks held are in increasing order: the last step is the one
        // that reaches the first prime above borne.
        const std::int64_t q = Nprem.premier_au_dessus(np + 1, dernier, borne);
        if (q != dernier + 1) dernier = q;
    }
    verifier_signal();
    progres_table(dernier);
    clos = false;
    if (charges) lu = true;
    np = dernier;
    if (charges) {
        npmax = np;
        Npremmax = Nprem[np];
    }
    return true;
}

void EtatRun::avancer(std::int64_t cible, std::int64_t borne) {
    while (np < cible && Nprem[np] <= borne) {
        if (rangs_d_avance(cible, borne)) continue;
        if (np < npmax || np < NN || !calculer_en_blocs(cible, borne)) rang_suivant();
    }
    assert(np <= npmax && npmax < Nprem.size());
}

void EtatRun::charger() {
    Lot::Arret arret = Lot::kAbime;
    if (flux.ouvert() && fic.n() >= np) {
        lu = true;
        if (fic.n() == np) arret = charger_suite();
        if (fic.n() > np) {
            ++np;
            npmax = np;
            Npremmax = Nprem[np];
            return;
        }
    }
    // The file holds no valid entry of rank np + 1: trust what came before.
    NN = np;
    if (flux.ouvert() && fic.n() == np)
        couper_apres_valides(arret == Lot::kFin ? "plus court que son compte" : "abime");
    calculer();
}

void initialiser_table() {
    np = 2;
    pos = 4;
    Nprem.poser(1, 2);
    Nprem.poser(2, 3);
    npmax = 2;
    Npremmax = 3;
}

void EtatRun::ouvrir_liste() {
    ouvert_ = true;
    clos = false;
    lu = false;
    prepare = false;
    echec_signale = false;
    taille_lot = kLotMin;
    cadence.demarrer(place_disque());
    ouvrir_verrouille();
    perdue = false;
    if (!flux.ouvert()) {
        if (!avis_ouverture) avis("fichier " + std::string(kListe) +
                                  " impossible a ouvrir : les nombres premiers calcules ne seront pas gardes.");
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
    cadence.borner(borner_au_disque(place_disque()));
    Identite ici = identite(flux.fd());
    if (fic.n() >= 0 && (!connue.connue() || !ici.meme_fichier(connue) || ici.taille < connue.taille ||
                         !tete_intacte()))
        reprendre_liste();
    else if (fic.n() < 0)
        verifier_tete();
    if (compte_abime) {
        if (fic.n() >= npmax) recompter();
        else {
            NN = fic.n();
            compte_abime = false;
        }
    }
    // The list checked: from here on every write checks that its head is
    // still the one found.
    if (fic.n() >= 2) flux.retenir_tete(fic.fin());
}

void EtatRun::positionner(Position p) {
    variante = p;
    if (p == Position::relance) np = 2;
    // The read cursor itself is placed by the first load step: the entries
    // that the positioning re-reads are those the table already holds.
    j = np;
}

void EtatRun::rang_suivant() {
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
        if (cadence.pas()) peut_etre_point();
    }
}

void EtatRun::cloturer() {
    points.attendre();
    flux.ecrire_attente();
    suivre_ajouts();
    // The list cut, lengthened or written over by another program under the
    // run: no count is written for entries that may no longer be there.
    if (flux.ouvert() && !perdue && !flux.lecture_seule() &&
        (flux.change() || flux.taille_sur_disque() < fic.fin() || !flux.tete_intacte()) && liste_en_place())
        liste_changee();
    bool echec_liste = flux.echec() && !echec_signale;
    bool echec_compte = false;
    if (NN < np) {
        // Only whole entries are counted.
        std::int64_t n = flux.ouvert() ? fic.n() : NN;
        if (n > NN && liste_en_place()) {
            if (!ecrire_compte(n) && flux.ouvert()) {
                // The count cannot be written at all: the list goes back to
                // the count the file still holds, so that the two agree.
                std::int64_t garde = std::max<std::int64_t>(std::min(points.compte_disque(), fic.n()), 2);
                if (garde < fic.n()) {
                    std::int64_t off = off_de(garde);
                    fic.ramener(garde, off);
                    points.couper(flux, coupe_apres(fic.fin()));
                }
                n = fic.n();
                echec_compte = true;
            }
            NN = n;
        }
    } else if (variante == Position::reprise) {
        if (lu) pos = off_de(np);
    } else {
        std::int64_t lp = pos;
        if (lu || (variante == Position::saut && fic.n() >= npmax)) lp = off_de(npmax);
        if (lp > pos) pos = lp;
    }
    if (echec_liste && !echec_compte && flux.plein()) {
        // The files keep what the disk holds; the table the rest.
        echec_signale = true;
        avis("place insuffisante sur le disque, " + std::to_string(fic.n()) +
             " nombres premiers gardes dans les fichiers.");
    } else if (echec_liste || echec_compte) {
        echec_signale = true;
        std::string quoi = echec_compte ? (echec_liste ? std::string(kListe) + " et " + kCompte : std::string(kCompte))
                                        : std::string(kListe);
        avis("ecriture impossible dans " + quoi + ", " + std::to_string(fic.n()) + " nombres premiers gardes.");
    }
    if (variante == Position::relance) {
        np = npmax;
        Npremnp = Npremmax;
    }
    clos = true;
}

void EtatRun::fermer_liste() {
    points.attendre();
    if (flux.ouvert()) {
        // What the next run compares the list with.
        flux.ecrire_attente();
        connue = perdue ? Identite{} : identite(flux.fd());
        retenir_tete();
    }
    points.fermer(flux);
    verrou.rendre();
    liberer_tampons();
    promettre_au_fichier(0);  // the list grows no more until the next run
    ouvert_ = false;
}

void EtatRun::terminer_run() {
    points.attendre();
    if (!ouvert_) {
        // A count read with no run behind it (yet): the list and the lock
        // go, nothing learnt of the file.
        points.fermer(flux);
        verrou.rendre();
        return;
    }
    if (!clos) cloturer();
    fermer_liste();
}

void avis_memoire() {
    avis("memoire insuffisante pour cette demande, abandon (" + std::to_string(npmax) +
         " nombres premiers gardes).");
}

void ouvrir_liste() { le_run.ouvrir_liste(); }
void positionner(Position p) { le_run.positionner(p); }
void rang_suivant() { le_run.rang_suivant(); }
void rangs_jusqua(std::int64_t cible) { le_run.avancer(cible, std::numeric_limits<std::int64_t>::max()); }
void rangs_au_dela(std::int64_t borne) { le_run.avancer(std::numeric_limits<std::int64_t>::max(), borne); }
void cloturer() { le_run.cloturer(); }
void fermer_liste() { le_run.fermer_liste(); }
bool run_ouvert() { return le_run.ouvert(); }
void terminer_run() { le_run.terminer_run(); }

}  // namespace premiers
