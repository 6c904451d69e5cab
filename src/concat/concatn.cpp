// Splits of one number N into consecutive prime pieces: each split written as
// it is found, then their count; repeated while the user asks for another N.
#include <cstring>

#include "decoupe.h"
#include "voie.h"
#include "etat.h"
#include "progres.h"
#include "sortie.h"

namespace premiers {

int concatN() {
    recalc = 1;
    while (recalc == 1) {
        std::strcpy(message, " \n \n \n \t N ? : ");
        controle(9, message);
        S = valeur0;
        P1 = valeur0;
        P2 = valeur0;
        creer_tables(nombre_chiffres());
        extraire_chiffres();
        {
            VoieDesTests voie(voie_du_nombre());
            scanner_pieces();
        }
        sortie << "\n  Pour  " << P2 << " : ";
        enumerer(true, 0);
        liberer_tables();
        sortie << " \n \n \t  Effectif des concanetations differentes possibles = " << w1
               << " \n \n \t  Un nombre premier est comptabilise comme une concanetation de lui meme. \n \n ";
        progres_fin_de_demande();
        std::strcpy(message, "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ");
        controle(1, message);
        recalc = valeur2;
    }
    return 1;
}

}  // namespace premiers
