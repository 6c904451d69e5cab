// The prime table engine: start-up of the two files, then every engine run
// (count, list stream, positioning, load and compute steps, close out).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "etat.h"
#include "fichier_liste.h"
#include "moteur.h"
#include "progres.h"
#include "signaux.h"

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
// whole and equal Nprem[1..nfic]; offic is the offset right behind the digits
// of the entry of rank nfic. nfic is -1 until the head of the file is checked.
std::int64_t nfic = -1, offic = 0;
// Entries appended by this run: ranks nfic+1 ... come after offic.
std::int64_t base_ajouts = 0;

void avis(const std::string& texte) {
    progres_effacer();
    std::string ligne = "Attention : " + texte + "\n";
    ssize_t n = ::write(2, ligne.data(), ligne.size());
    (void)n;
}

bool ecrire_fichier(const char* chemin, const std::string& contenu) {
    int fd = ::open(chemin, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t fait = 0;
    bool ok = true;
    while (fait < contenu.size()) {
        ssize_t w = ::write(fd, contenu.data() + fait, contenu.size() - fait);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { ok = false; break; }
        fait += static_cast<std::size_t>(w);
    }
    return ::close(fd) == 0 && ok;
}

// The count file is replaced whole: the new value goes to a file beside it,
// which is then renamed over it, so that no moment leaves it empty.
void ecrire_compte(std::int64_t n) {
    std::string tmp = std::string(kCompte) + ".nouveau";
    if (!ecrire_fichier(tmp.c_str(), std::to_string(n)) ||
        std::rename(tmp.c_str(), kCompte) != 0) {
        std::remove(tmp.c_str());
        avis("ecriture impossible dans " + std::string(kCompte) + ".");
    }
}

// Entries this run has appended and written out.
void suivre_ajouts() {
    std::int64_t n = flux.entrees_ecrites();
    if (prepare && base_ajouts + n > nfic) {
        nfic = base_ajouts + n;
        offic = flux.fin_ecrite() - 1;  // what was written ends "digits "
    }
}

// The file is damaged behind the entry of rank nfic: keep what comes before.
void couper_apres_valides(const char* quoi) {
    std::int64_t fin = flux.apres_blancs(offic);
    flux.tronquer(fin);
    avis("fichier " + std::string(kListe) + " " + quoi + ", " + std::to_string(nfic) +
         " nombres premiers gardes.");
}

void verifier_tete() {
    std::int64_t a1v = 0, a2v = 0;
    flux.lire_depuis(0);
    bool ok = flux.lire_nombre(a1v) == FluxListe::kNombre && a1v == 2 &&
              flux.lire_nombre(a2v) == FluxListe::kNombre && a2v == 3;
    if (ok) {
        nfic = 2;
        offic = flux.position();
        return;
    }
    flux.tronquer(0);
    flux.ajouter(2);
    flux.ajouter(3);
    flux.ecrire_attente();
    nfic = 2;
    offic = 3;
    NN = 2;
    compte_abime = false;
    ecrire_compte(2);
    avis("fichier " + std::string(kListe) + " abime des son debut, refait avec 2 nombres premiers.");
}

// The count file could not be read as a number: count the whole entries that
// follow the last one known, cut what follows them and write the count anew.
void recompter() {
    std::int64_t n = nfic, prec = Nprem[nfic], x;
    flux.lire_depuis(offic);
    std::int64_t fin = offic;
    FluxListe::Lu res;
    while ((res = flux.lire_nombre(x)) == FluxListe::kNombre && x > prec) {
        prec = x;
        ++n;
        fin = flux.position();
    }
    if (res != FluxListe::kFin) flux.tronquer(flux.apres_blancs(fin));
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
        std::int64_t fin = flux.apres_blancs(offic);
        if (flux.taille() > fin) {
            flux.tronquer(fin);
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

void calculer() {
    std::int64_t c = premier_apres();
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

void charger() {
    std::int64_t x = 0;
    FluxListe::Lu res = FluxListe::kAbime;
    if (flux.ouvert() && nfic == np) {
        if (!lu) {
            flux.lire_depuis(offic);
            lu = true;
        }
        res = flux.lire_nombre(x);
        if (res == FluxListe::kNombre && x > Nprem[np]) {
            place_rang(np + 1);
            ++np;
            Nprem[np] = x;
            npmax = np;
            Npremmax = x;
            nfic = np;
            offic = flux.position();
            return;
        }
    }
    // The file holds no valid entry of rank np + 1: trust what came before.
    NN = np;
    if (flux.ouvert() && nfic == np)
        couper_apres_valides(res == FluxListe::kFin ? "plus court que son compte" : "abime");
    calculer();
}

}  // namespace

void initialiser_fichiers() {
    int a = ::open(kListe, O_RDONLY | O_CLOEXEC);
    int b = ::open(kCompte, O_RDONLY | O_CLOEXEC);
    bool manque = a < 0 || b < 0;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    if (manque) {
        ecrire_fichier(kListe, "2 3 ");
        ecrire_fichier(kCompte, "2");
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

void lire_compte() {
    int fd = ::open(kCompte, O_RDONLY | O_CLOEXEC);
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
}

void ouvrir_liste() {
    ouvert = true;
    clos = false;
    lu = false;
    prepare = false;
    echec_signale = false;
    if (!flux.ouvrir(kListe)) {
        avis("fichier " + std::string(kListe) + " impossible a ouvrir.");
        return;
    }
    if (nfic < 0) verifier_tete();
    if (compte_abime) {
        if (nfic == npmax) recompter();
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
    progres_table(np);
    clos = false;
    if (np < npmax) {
        // A rank the table holds: the file's entry is the same prime.
        ++np;
        return;
    }
    if (np < NN) charger();
    else calculer();
}

void cloturer() {
    flux.ecrire_attente();
    suivre_ajouts();
    if (flux.echec() && !echec_signale) {
        echec_signale = true;
        avis("ecriture impossible dans " + std::string(kListe) + ", " + std::to_string(nfic) +
             " nombres premiers gardes.");
    }
    if (NN < np) {
        // Only whole entries are counted.
        std::int64_t n = flux.ouvert() ? nfic : NN;
        if (n > NN) {
            ecrire_compte(n);
            NN = n;
        }
    } else if (variante == Position::reprise) {
        if (lu) pos = flux.position();
    } else {
        std::int64_t lp = pos;
        if (lu || (variante == Position::saut && nfic == npmax)) lp = offic;
        if (lp > pos) pos = lp;
    }
    if (variante == Position::relance) {
        np = npmax;
        Npremnp = Npremmax;
    }
    clos = true;
}

void fermer_liste() {
    flux.fermer();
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
}

void terminer_run() {
    if (!ouvert) return;
    if (!clos) cloturer();
    fermer_liste();
}

}  // namespace premiers
