// Checkpoints of a run that computes: the count written again once the entries
// it counts are on the disk, on a thread of its own, so that a run killed loses little.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "etat_run.h"
#include "systeme.h"

namespace premiers {

// The outcome of a checkpoint done: the count it wrote, or the path it refused.
void Points::prendre() {
    if (ok_) compte_disque_ = compte_;
    if (!refus_.empty()) {
        std::string c;
        c.swap(refus_);
        refuser(c.c_str());
    }
}

void Points::attendre() {
    if (fil_.nombre() == 0) return;
    fil_.joindre();
    prendre();
}

void Points::syncs(int fd, std::int64_t n, std::int64_t off) {
    ::fdatasync(fd);
    // A count beside a list that is no longer this one, or that another
    // program cut below its entry of rank n or wrote over, would describe
    // another file.
    struct stat st;
    std::string tete(tete_.size(), '\0');
    ok_ = nomme_encore(kListe, fd) && ::fstat(fd, &st) == 0 && st.st_size >= off &&
          systeme::lire_tout_a(fd, tete.data(), tete.size(), 0) == tete.size() && tete == tete_ &&
          ecrire_compte_fichier(n, true, refus_);
    fini_.store(true, std::memory_order_release);
}

void Points::lancer(int fd, std::int64_t n, std::int64_t off, const std::string& tete) {
    // At the program's end the thread is joined before anything it uses goes.
    static bool inscrit = (std::atexit([] { le_run.joindre_point(); }), true);
    (void)inscrit;
    attendre();
    assert(n > compte_disque_);
    compte_ = n;
    tete_ = tete;
    ok_ = false;
    fini_.store(false, std::memory_order_relaxed);
    if (fil_.lancer([this, fd, n, off] { syncs(fd, n, off); })) return;
    // No thread to be had: the syncs are done here.
    syncs(fd, n, off);
    prendre();
}

bool Points::ecrire_compte(std::int64_t n, bool sur_disque) {
    attendre();
    assert(n >= 0);
    std::string refus;
    bool ok = ecrire_compte_fichier(n, sur_disque, refus);
    if (!refus.empty()) refuser(refus.c_str());
    if (ok) compte_disque_ = n;
    return ok;
}

bool Points::couper(FluxListe& flux, std::int64_t off) {
    attendre();
    assert(fil_.nombre() == 0);  // no sync of the list beside its cut
    return flux.tronquer(off);
}

void Points::fermer(FluxListe& flux) {
    attendre();
    flux.fermer();
}

// A checkpoint: the entries appended so far reach the disk, then the count
// that says them, on the checkpoint's thread. While the last one is still in
// flight, the next is tried again at the next call; one in flight for longer
// than half a second (a disk slower than the appends) is waited for, so that
// the work the disk has not taken in stays short; the list is kept within
// the disk's room. A request whose end is a quarter of a second of work away
// writes its own count soon: a checkpoint then would only hold up that end.
// restant: the entries the request still appends, -1 when unknown.
void EtatRun::point_de_reprise(std::int64_t restant) {
    flux.ecrire_attente();
    suivre_ajouts();
    Cadence::horloge::time_point maintenant = Cadence::horloge::now();
    bool en_vol = points.en_vol();
    if (en_vol && maintenant - cadence.depuis() >= std::chrono::milliseconds(500)) {
        points.attendre();
        en_vol = false;
    }
    // A list written over since the run found it gets no count.
    bool ecrit = flux.ouvert() && !flux.echec() && flux.tete_intacte();
    bool bientot = false;
    if (!en_vol && ecrit && restant >= 0) {
        double s = std::chrono::duration<double>(maintenant - cadence.depuis()).count();
        bientot = static_cast<double>(restant) < static_cast<double>(fic.n() - cadence.n()) / s * 0.25;
    }
    if (!en_vol && !bientot) cadence.noter(maintenant, flux.taille(), fic.n());
    if (!ecrit) {
        promettre_au_fichier(0);  // the list takes no more of the memory
        return;
    }
    if (!en_vol && !bientot) {
        if (fic.n() > points.compte_disque() && liste_en_place()) points.lancer(flux.fd(), fic.n(), fic.fin(), flux.tete());
    }
    if (!flux.ouvert() || flux.echec()) return;
    cadence.borner(borner_au_disque(place_disque()));
}

void EtatRun::peut_etre_point(std::int64_t restant) {
    if (cadence.due(flux.taille(), fic.n())) point_de_reprise(restant);
}

}  // namespace premiers
