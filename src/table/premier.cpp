// Ranked listing dialogue (main-menu choice 2): the next K primes, the prime
// of a rank, the primes up to a bound, and the consultation behind "*".
#include <cstring>
#include <limits>

#include "entrees.h"
#include "etat.h"
#include "moteur.h"
#include "progres.h"
#include "refus.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

namespace {

void bandeau() {
    sortie << "\n___________________________________________________________________________________________________________\n";
    sortie << " \n  \t  *****  CALCUL DE NOMBRES PREMIERS  ***** : ";
    sortie << " \n \n \t  Le dernier nombre premier charge/calcule est  :    [ " << npmax << " : " << Npremmax << " ] .";
    sortie << " \n \n \t  K etant un entier positif, vous pouvez saisir au debut et en cours d'utilisation : ";
    sortie << " \n \n \t \t [K] :   Pour afficher les K nombres premiers suivants le dernier charge/calcule. ";
    sortie << " \n \n \t \t [=K] :  Pour afficher le nombre premier de rang K. Ce rang, doit etre superieur a :  " << npmax;
    sortie << " \n \n \t \t [-K] :  Pour afficher tous les nombres premiers superieurs a  " << Npremmax << "  jusqu'a la valeur K . ";
    sortie << " \n \n \t \t [=-K] : Pour afficher le plus grand nombre premier superieur a  " << Npremmax << " et inferieur a K ";
    sortie << " \n \n \t \t [*] :   Cette option permet d'afficher des nombres premiers isoles ou des sequences de nombres premiers, tous inferieurs au dernier deja charge/calcule.";
    sortie << " \n \t \t         Ce dernier nombre etant celui charge/calcule depuis le premier lancement d'un des deux programmes : Decomposition et Liste.  ";
    sortie << " \n \t \t         En fin de consultation on peut reprendre le calcul, a partir du dernier nombre premier charge/calcule. ";
    sortie << " \n \n \t \t [0] :   Pour arreter les calculs. \n ";
}

// One answer in mode 7, after the status line once more than two primes are
// held (the reader refuses "*" until then, and the prompt does not offer it).
void demander() {
    if (np == 2) {
        std::strcpy(message, "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou   [=-K]  ou   [0]   ? : ");
    } else {
        sortie << " \n \n \t  Dernier nombre charge/calcule  :    [ " << npmax << " : " << Npremmax << " ] .";
        std::strcpy(message, "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou  [=-K]   ou   [*]  ou   [0]  ? : ");
    }
    controle(7, message);
    K = valeur;
}

// A rank asked for must be one the table already reaches or beyond it; a
// bound must not lie below the largest prime held. Both limits are inclusive.
bool acceptee(std::int64_t x) {
    if (x == 0) return true;
    if (x < 0) return x <= -Npremmax;
    return un == 0 || x >= npmax;
}

void servir() {
    if (un == 0 && K > 0) {
        // The target rank; a sum past the 64-bit range is a rank no table
        // can reach, and exiger_place refuses it like any other too large.
        K = K > std::numeric_limits<std::int64_t>::max() - np ? std::numeric_limits<std::int64_t>::max()
                                                               : np + K;
    }
    if (K > 0) exiger_place(K);
    np0 = np;
    demarrer(Position::reprise);
    if (K > 0) {
        progres_debut("rang", K, npmax, true);
        rangs_jusqua(K);
    } else if (K < 0) {
        // The table ends with the first prime above -K.
        progres_debut("rang", 0, npmax, true);
        rangs_au_dela(-K);
    }
    cloturer();
    np1 = K < 0 ? np - 1 : np;
    if (un == 1) {
        sortie << " \n \n \t " << np1 << " eme nombre premier : ";
        entree_liste(np1, false);
    } else {
        if (np0 == 2) sortie << " \n \n \t Liste des nombres premiers : " << "  [ 1 : 2 ]   [ 2 : 3 ] ";
        else sortie << " \n \n \t Nombres premiers suivants :  ";
        entrees_liste(np0 + 1, np1);
    }
    fermer_liste();
}

}  // namespace

int premier() {
    K = 0;
    voir = 0;
    fois = 0;
    // A request abandoned half-way (memory, Ctrl-C) may have left the "=" of
    // its answer behind; it must not carry over to this dialogue's first one.
    un = 0;
    bandeau();
    // fois = 0 forces a pass whatever K holds: on entry and after a consultation.
    while (K != 0 || fois == 0) {
        fois = 1;
        demander();
        while (voir == 0 && !acceptee(K)) {
            expliquer_refus(K < 0 ? "-K ou =-K attendu avec K d'au moins " + std::to_string(Npremmax)
                                  : "=K attendu avec K d'au moins " + std::to_string(npmax));
            un = 0;
            demander();
        }
        if (voir == 1) {
            affiche();
            fois = 0;
            continue;
        }
        servir();
        progres_fin_de_demande();
        un = 0;
        voir = 0;
    }
    return 1;
}

}  // namespace premiers
