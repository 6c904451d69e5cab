// The engine's two files: paths refused, the count file read and replaced
// whole, the folder's lock, and the files made or checked at start-up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "avis.h"
#include "chiffres.h"
#include "etat_run.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

// A path that is not a regular file (a FIFO, a folder, a device, a link to
// one) would block the program or swallow its data: the program ends, the
// path left as it is.
void refuser(const char* chemin) {
    le_run.attendre_point();
    avis("fichier " + std::string(chemin) + " qui n'est pas un fichier ordinaire, fin du programme.");
    quitter(2);
}

// A file whose first entry is not 2 is no list of primes, damaged or not (a
// link to some other file, a file put there by mistake): it is never
// rewritten; the program ends, both files as they are.
void pas_une_liste() {
    le_run.attendre_point();
    avis("fichier " + std::string(kListe) +
         " qui n'est pas une liste de nombres premiers (sa premiere entree n'est pas 2), fin du programme.");
    quitter(2);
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
// it: the count is then written in place, in the blocks the file has, but
// only into the folder's own file of that name: never through a symbolic
// link, nor into a file with other names elsewhere, whose content is not
// the program's to change. Such a count is not written at all.
bool ecrire_compte_fichier(std::int64_t n, bool sur_disque, std::string& refus) {
    std::string texte = std::to_string(n);
    bool ok = remplacer_fichier(kCompte, texte, sur_disque, refus);
    if (!ok && refus.empty()) {
        int fd = ouvrir_sans_attente(kCompte, O_WRONLY | O_NOFOLLOW, refus);
        if (fd >= 0) {
            struct stat st;
            ok = ::fstat(fd, &st) == 0 && st.st_nlink == 1 && ecrire_tout(fd, texte, 0) &&
                 ::ftruncate(fd, static_cast<off_t>(texte.size())) == 0 && (!sur_disque || ::fdatasync(fd) == 0);
            ok = ::close(fd) == 0 && ok;
        }
    }
    return ok;
}

bool EtatRun::ecrire_compte(std::int64_t n, bool sur_disque) { return points.ecrire_compte(n, sur_disque); }

void Verrou::prendre(int fd_liste, const std::function<void()>& pendant) {
    if (fd_ >= 0) return;
    if (fd_dossier_ == -2) fd_dossier_ = ouvrir_dossier();
    int fd = fd_dossier_ >= 0 ? fd_dossier_ : fd_liste;
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return;
        avis("fichier " + std::string(kListe) + " utilise par un autre programme, attente de la fin de sa demande en cours.");
        if (!systeme::verrouiller(fd, pendant)) return;
    }
    fd_ = fd;
}

void Verrou::rendre() {
    if (fd_ < 0) return;
    if (fd_ == fd_dossier_) ::flock(fd_, LOCK_UN);
    fd_ = -1;  // a lock on the list goes with its closing
}

// A signal while another instance holds the lock: the list closed, its
// pending entries written out, before acting on it.
void EtatRun::prendre_verrou() {
    verrou.prendre(flux.fd(), [this] {
        if (signal_recu) {
            points.fermer(flux);
            verifier_signal();
        }
    });
}

// Takes the lock, then opens the list for the run: another instance working
// in the same folder holds the lock for the whole of each of its runs.
void EtatRun::ouvrir_verrouille() {
    prendre_verrou();
    if (flux.ouvert()) return;
    if (!flux.ouvrir(kListe)) {
        if (flux.pas_ordinaire()) refuser(kListe);
        return;
    }
    prendre_verrou();  // on the list itself, where the folder gave none
}

namespace {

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
// space only, or whose entries follow a stretch of NUL bytes, is left to the
// first run's check of its head.
void verifier_premiere_entree() {
    int fd = ouvrir_ordinaire(kListe, O_RDONLY);
    if (fd < 0) return;
    char b[256];
    ssize_t n = systeme::lire_a(fd, b, sizeof b, 0);
    const bool trou = n > 0 && b[0] == 0 && trou_en_tete(fd);
    ::close(fd);
    if (trou) return;
    using octets::blanc;
    ssize_t q = 0;
    while (q < n && blanc(b[q])) ++q;
    if (q == n) return;
    ssize_t d = q;
    while (q < n && octets::chiffre(b[q])) ++q;
    // Leading zeros read as the number they precede.
    ssize_t z = d;
    while (z + 1 < q && b[z] == '0') ++z;
    bool deux = q == z + 1 && b[z] == '2' && (q == n || blanc(b[q]));
    if (!deux) pas_une_liste();
}

}  // namespace

void EtatRun::initialiser_fichiers() {
    // Short of the descriptors for both files and the lock, neither is made
    // or checked here: each request then says so.
    if (!descripteurs_libres(3)) return;
    // Both paths are looked at before either is opened or changed.
    for (const char* c : {kListe, kCompte}) {
        struct stat st;
        if (::stat(c, &st) == 0 && !S_ISREG(st.st_mode)) refuser(c);
    }
    for (const char* c : {kListe, kCompte}) nettoyer_a_cote(c);
    // A file of another kind in the list's place is refused whether or not
    // the count is there: the files are made afresh only over a list (its
    // first entry 2) or over nothing.
    verifier_premiere_entree();
    if (!fichiers_manquants()) return;
    // The creation takes the lock every run takes: other instances starting
    // at the same moment find the files made, whole, once they have it.
    try {
        prendre_verrou();
    } catch (const Abandon&) {
        return;  // Ctrl-C while another instance works: its files are left to it
    }
    verifier_premiere_entree();
    if (fichiers_manquants()) {
        // Each file is written beside its place and renamed: where the folder
        // cannot take them (a full disk) neither is left empty.
        if (!remplacer(kListe, "2 3 ", false) || !ecrire_compte(2)) {
            avis("ecriture impossible dans ce dossier, fichiers " + std::string(kListe) + " et " +
                 std::string(kCompte) + " non crees : aucun nombre premier ne sera garde.");
            avis_ouverture = true;
        }
    }
    verrou.rendre();
}

void EtatRun::lire_compte() {
    points.attendre();
    // The folder's lock, the list and the count file, open together.
    exiger_descripteurs(verrou.dossier_a_ouvrir() + !flux.ouvert() + 1);
    ouvrir_verrouille();
    int fd = ouvrir_ordinaire(kCompte, O_RDONLY);
    if (fd < 0) return;
    char b[64];
    std::size_t n = systeme::lire_tout(fd, b, sizeof b - 1);
    ::close(fd);
    b[n] = 0;
    std::size_t q = 0;
    while (q < n && octets::blanc(b[q])) ++q;
    std::size_t d = q;
    u64 val = 0;
    q += octets::lire_decimal(b + d, n - d, val);
    std::size_t e = q;
    while (e < n && octets::blanc(b[e])) ++e;
    if (q == d || e != n) {
        compte_abime = true;
        return;
    }
    NN = static_cast<std::int64_t>(val);
    points.compte_lu(NN);
}

void initialiser_fichiers() { le_run.initialiser_fichiers(); }

void lire_compte() { le_run.lire_compte(); }

}  // namespace premiers
