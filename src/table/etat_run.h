// The engine's run state, for the engine's own files only: the list stream,
// what is known of the list file, the run's flags and its checkpoints.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chargement.h"
#include "etat.h"
#include "fichier_liste.h"
#include "lanceur.h"
#include "moteur.h"
#include "partage.h"

namespace premiers {

// The files' paths that may not be touched, and the count file's writes
// (fichiers.cpp). A refusal ends the program, the files as they are: the run
// is not closed out, and the way out unwinds to the program's end through
// the place that joins the workers of a parallel step.
[[noreturn]] void refuser(const char* chemin);
// The list's first entry is not 2: it is no list of primes.
[[noreturn]] void pas_une_liste();
// A request abandoned for want of memory: the notice, then Abandon.
[[noreturn]] void abandon_memoire();
// The list file on fd begins with NUL bytes followed by entries: a stretch it
// never held, which a write past its end left there (a file cut under an
// older build's run). Such a file is a list damaged from its start, not
// another program's file.
bool trou_en_tete(int fd);
// open(2) that never waits on chemin; a path that is not a regular file is refused.
int ouvrir_ordinaire(const char* chemin, int flags);
// chemin replaced whole by contenu; a path that is not a regular file is refused.
bool remplacer(const char* chemin, const std::string& contenu, bool sur_disque);
// The count file replaced by n. Any thread; refus as for ouvrir_sans_attente.
bool ecrire_compte_fichier(std::int64_t n, bool sur_disque, std::string& refus);

// Whether n more descriptors can be had now (descripteurs.cpp); a failure
// other than the descriptor limits says yes, the open itself then failing.
bool descripteurs_libres(int n);
// Abandon, with a notice, when n more descriptors cannot be had: a file that
// cannot be opened for want of one is neither missing nor damaged.
void exiger_descripteurs(int n);

// The count file's writes, a checkpoint's among them. A checkpoint syncs the
// list and then writes the count that says the entries written before that
// sync began, on a thread of its own while the run goes on appending. Every
// method below that writes the count file, cuts or closes the list, or tells
// the count last written first takes in the checkpoint in flight: nothing
// else touches the count file, cuts or closes the list beside it.
class Points {
public:
    // Takes in the checkpoint in flight, if any: the count it wrote, or the
    // path it refused (the program then ends).
    void attendre();
    // A checkpoint started and not done yet; never waits.
    bool en_vol() const { return fil_.nombre() > 0 && !fini_.load(std::memory_order_acquire); }
    // The checkpoint of the list's entries of ranks up to n, which end at
    // off, written on fd, whose first bytes are tete, started once the one
    // in flight is taken in; done here when no thread can be had.
    void lancer(int fd, std::int64_t n, std::int64_t off, const std::string& tete);
    // The count file replaced by n; false when it cannot be written.
    bool ecrire_compte(std::int64_t n, bool sur_disque = false);
    // The list cut at off; false when it cannot be.
    bool couper(FluxListe& flux, std::int64_t off);
    // The list closed, its pending entries written out.
    void fermer(FluxListe& flux);
    // At the program's end: the thread joined, its outcome left.
    void joindre() { fil_.joindre(); }
    // n read from the count file.
    void compte_lu(std::int64_t n) {
        attendre();
        compte_disque_ = n;
    }
    // The value the count file holds as this program last read or wrote it,
    // -1 when it never did.
    std::int64_t compte_disque() {
        attendre();
        return compte_disque_;
    }

private:
    void prendre();
    void syncs(int fd, std::int64_t n, std::int64_t off);  // on the checkpoint's thread
    // A short stack: the thread may start in the midst of a run whose room
    // was reckoned before it, which holds this much but not the system's
    // default (the stack limit, 8 MiB or more).
    Fils fil_{kPileCourte};
    std::atomic<bool> fini_{true};
    // The count the checkpoint in flight writes, and its outcome, written by
    // its thread and read once it is joined.
    std::int64_t compte_ = 0;
    std::string tete_;
    bool ok_ = false;
    std::string refus_;
    std::int64_t compte_disque_ = -1;
};

// What the engine knows of the list file: its entries of ranks 1 to n() are
// whole and are the first n() primes, which Nprem[1..n()] holds (the ranks
// above npmax loaded ahead, not yet taken into the table); fin() is the
// offset right behind the digits of the entry of rank n(). n() is -1 until
// the head of the file is checked. Below them a known place, the mark: the
// entry of rank rang_repere() ends at off_repere().
class Etendue {
public:
    std::int64_t n() const { return nfic_; }
    std::int64_t fin() const { return offic_; }
    std::int64_t rang_repere() const { return rang_repere_; }
    std::int64_t off_repere() const { return off_repere_; }
    // Nothing known of the file (it is not the one the last run left).
    void oublier() {
        nfic_ = -1;
        offic_ = 0;
        rang_repere_ = 0;
        off_repere_ = 0;
    }
    // The first n entries are whole and end at off; the mark there.
    void poser(std::int64_t n, std::int64_t off) {
        nfic_ = n;
        offic_ = off;
        marquer(n, off);
    }
    // n entries whole, ending at off, n at least as many as known before.
    void etendre(std::int64_t n, std::int64_t off) {
        assert(n >= nfic_ && off >= offic_);
        nfic_ = n;
        offic_ = off;
        verifier();
    }
    // Only the first n entries trusted, ending at off.
    void ramener(std::int64_t n, std::int64_t off) {
        assert(n <= nfic_ && off <= offic_);
        nfic_ = n;
        offic_ = off;
        if (rang_repere_ > n) marquer(n, off);
        verifier();
    }
    // The entry of rank rg ends at off.
    void marquer(std::int64_t rg, std::int64_t off) {
        rang_repere_ = rg;
        off_repere_ = off;
        verifier();
    }
    void marquer_fin() { marquer(nfic_, offic_); }

private:
    // Each whole entry is a digit at least and a white space between two:
    // the one of rank n ends 2n - 1 bytes in at least.
    void verifier() const {
        assert(nfic_ < Nprem.size());
        assert(nfic_ > 0 ? offic_ >= 2 * nfic_ - 1 : offic_ == 0);
        assert(nfic_ < 0 || (rang_repere_ >= 0 && rang_repere_ <= nfic_ && off_repere_ <= offic_));
    }
    std::int64_t nfic_ = -1, offic_ = 0;
    std::int64_t rang_repere_ = 0, off_repere_ = 0;
};

// The folder's lock: taken on the folder (or, where the folder cannot be
// opened, on the list itself) for the whole of each engine run, so that
// another instance working in the same folder waits for the run's end.
class Verrou {
public:
    bool tenu() const { return fd_ >= 0; }
    // Takes it, on the folder or else on fd_liste (nothing when neither can
    // be had), waiting for another instance's run to end with one notice,
    // pendant called at every look meanwhile; where locks cannot be had, the
    // program goes on without one.
    void prendre(int fd_liste, const std::function<void()>& pendant);
    void rendre();
    // The folder not opened yet: taking the lock needs a descriptor more.
    bool dossier_a_ouvrir() const { return fd_dossier_ == -2; }

private:
    int fd_dossier_ = -2;  // -2: not opened yet
    int fd_ = -1;          // the descriptor the lock is held on, -1 none
};

// When checkpoints are taken: at most a second of work and at most seuil
// bytes of appends apart, seuil being at most 64 MB and half the room the
// disk has left, so that a checkpoint sees the disk filling before it is
// full. The clock is looked at once every 1024 computed ranks.
class Cadence {
public:
    using horloge = std::chrono::steady_clock;
    static constexpr std::int64_t kOctets = 64 << 20;
    // A run starts with place bytes of room on the disk.
    void demarrer(std::int64_t place) {
        t_ = horloge::now();
        taille_ = -1;
        borner(place);
    }
    // The threshold of appends for place bytes of room on the disk.
    void borner(std::int64_t place) { seuil_ = std::clamp<std::int64_t>(place / 2, 64 << 10, kOctets); }
    // One more rank computed: true when the clock is to be looked at.
    bool pas() { return (++pas_ & 1023) == 0; }
    // Whether a checkpoint is due, the list taille bytes long with n entries
    // known; the first look of a run sets where its appends start.
    bool due(std::int64_t taille, std::int64_t n) {
        if (taille_ < 0) noter(t_, taille, n);
        return taille - taille_ >= seuil_ || horloge::now() - t_ >= std::chrono::seconds(1);
    }
    // The time of the last checkpoint, and the entries known then.
    horloge::time_point depuis() const { return t_; }
    std::int64_t n() const { return n_; }
    // A checkpoint taken at quand, the list taille bytes long with n entries known.
    void noter(horloge::time_point quand, std::int64_t taille, std::int64_t n) {
        t_ = quand;
        taille_ = taille;
        n_ = n;
    }

private:
    horloge::time_point t_;
    std::int64_t taille_ = 0;
    std::int64_t n_ = 0;  // entries known at t_
    std::int64_t seuil_ = kOctets;
    unsigned pas_ = 0;
};

// One engine run after another: the lock of the folder, the list open for
// the run, what is known of it, the run's flags and its checkpoints. The
// steps moteur.h declares are its methods; each file of the engine defines
// those of its concern.
class EtatRun {
public:
    // fichiers.cpp: the files at start-up, the lock, the count.
    void initialiser_fichiers();
    void lire_compte();
    // etapes.cpp: the steps of a run.
    void ouvrir_liste();
    void positionner(Position p);
    void rang_suivant();
    void avancer(std::int64_t cible, std::int64_t borne);
    void cloturer();
    void fermer_liste();
    void terminer_run();
    bool ouvert() const { return ouvert_; }
    // ajouts.cpp.
    std::int64_t rang_sur_disque();
    // The checkpoint in flight taken in (a refusal, the end of the program).
    void attendre_point() { points.attendre(); }
    void joindre_point() { points.joindre(); }

private:
    class Blocs;
    // fichiers.cpp
    void prendre_verrou();
    void ouvrir_verrouille();
    bool ecrire_compte(std::int64_t n, bool sur_disque = false);
    // reparations.cpp: the file's damage found and mended.
    bool liste_en_place();
    std::int64_t coupe_apres(std::int64_t off);
    std::int64_t off_de(std::int64_t rg);
    void couper_apres_valides(const char* quoi);
    void tete_refaite(std::int64_t n, std::int64_t off);
    void verifier_tete();
    void retenir_tete();
    bool tete_intacte();
    void liste_changee();
    void recompter();
    void reprendre_liste();
    // points.cpp: when checkpoints are taken.
    void point_de_reprise(std::int64_t restant);
    void peut_etre_point(std::int64_t restant = -1);
    // ajouts.cpp: appends behind the entries known.
    void suivre_ajouts();
    std::int64_t borner_au_disque(std::int64_t place);
    bool preparer_ajout();
    void placer_calcule(std::int64_t c);
    void calculer();
    // blocs.cpp
    bool calculer_en_blocs(std::int64_t cible, std::int64_t borne);
    // etapes.cpp
    Lot::Arret charger_suite();
    bool rangs_d_avance(std::int64_t cible, std::int64_t borne);
    void charger();

    FluxListe flux;
    Etendue fic;
    Points points;
    Position variante = Position::reprise;
    bool ouvert_ = false;       // a run is open: between ouvrir_liste and fermer_liste
    bool clos = true;           // and its close out is done
    bool lu = false;            // this run has moved the file's read cursor itself
    bool prepare = false;       // this run has checked the end of the file before appending
    bool compte_abime = false;  // the count file read is no number
    bool echec_signale = false; // a failure to write has had its notice
    // Bytes of the file the next load reads; it grows while a run goes on loading.
    static constexpr std::int64_t kLotMin = 64 << 10;
    std::int64_t taille_lot = kLotMin;
    // Entries appended by this run: ranks base_ajouts+1 ... in the order written.
    std::int64_t base_ajouts = 0;
    bool avis_ouverture = false;  // the list could not be opened, and it was said
    bool avis_lecture = false;    // the list can only be read, and it was said
    Verrou verrou;
    // The list as the last run left it; a run that finds another file there,
    // or a shorter one, takes the file as it is. perdue: the path stopped
    // naming the list during the run (replaced, unlinked), nothing more
    // written to it.
    Identite connue;
    bool perdue = false;
    // And what it held then: its first bytes, and those that end at the
    // last entry known (fic.fin()), from off_queue on. The same file of the
    // same size with other bytes there is not that list.
    std::string tete_connue, queue_connue;
    std::int64_t off_queue = 0;
    bool reprise_en_cours = false;  // liste_changee at work: its notice alone
    Cadence cadence;  // when checkpoints are taken (points.cpp)
};

// The engine's one run state.
extern EtatRun le_run;

}  // namespace premiers
