// The concatenation menu (main-menu choice 4): splits of one number, or the
// concatenation numbers between two bounds.
#include <cstring>

#include "etat.h"
#include "progres.h"
#include "sortie.h"

namespace premiers {

// Loops on re, showing the menu again after each request until 0 is chosen; the result is 1 in
// every case.
int concat() {
    re = 1;
    while (re == 1) {
        sortie << " \n \n \t  *****  CONCATENATIONS DE NOMBRES PREMIERS  ***** : ";
        sortie << "\n \n \t Que voulez-vous faire ? : \n ";
        sortie << "\n \n \t \t [1] - Savoir si un nombre N est une concatenation de nombres premiers ";
        sortie << "\n \n \t \t [2] - Trouver tous ces nombres N quelconques, compris entre 2 valeurs ? ";
        sortie << "\n \n \t \t [3] - Trouver tous ces nombres N premiers, compris entre 2 valeurs ? ";
        sortie << "\n \n \t \t [0] - Revenir au debut du programme ? ";
        std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
        controle(10, message);
        // Copied before any call, since concatN() reads its own yes/no answer through valeur2: its
        // closing 0 would otherwise pass for choice 0 below.
        choix0 = valeur2;
        if (choix0 == 1) concatN();
        // Both choices make the same call without arguments; only choix0 still tells 2 from 3.
        if (choix0 == 2 || choix0 == 3) Nconcat();
        // The loop ends only at its next test, so the call below runs for 0 too.
        if (choix0 == 0) re = 0;
        progres_fin_de_demande();
    }
    return 1;
}

}  // namespace premiers
