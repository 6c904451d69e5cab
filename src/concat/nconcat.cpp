// Concatenation numbers between two bounds: every N with a split into prime
// pieces (choice 2), or every prime N with at least two (choice 3).
#include <cstring>
#include <sstream>

#include "decoupe.h"
#include "recherche.h"
#include "etat.h"
#include "progres.h"
#include "refus.h"
#include "sortie.h"

namespace premiers {

int Nconcat() { return Nconcat(ReglagesRecherche{}); }

int Nconcat(const ReglagesRecherche& reglages) {
    debu = 1;
    fin = 0;
    while (debu > fin) {
        std::strcpy(message, "\n \t Limite inferieure ? : ");
        controle(9, message);
        debu = valeur0;
        sortie << " \n  ";
        std::strcpy(message, "\n \t Limite superieure ? : ");
        controle(9, message);
        fin = valeur0;
        if (debu > fin) {
            std::ostringstream o;
            o << "limite superieure d'au moins " << debu << " attendue";
            expliquer_refus(o.str());
        }
    }
    std::strcpy(message, "\n \n \t  Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ");
    controle(1, message);
    compter = valeur2;

    // No number of the range has more digits than fin: one set of tables
    // serves them all.
    P1 = fin;
    creer_tables(nombre_chiffres());

    if (compter == 0)
        sortie << " \n \n \t Entre " << debu << " et " << fin << "   les  nombres qui convienent sont : ";
    // In count-only mode a number is known to qualify at its first split
    // (choice 2) or its second (choice 3, the one-piece split coming last).
    const int voulu = choix0 == 3 ? 2 : 1;
    const int seuil = compter == 1 ? voulu : 0;
    w2 = 0;
    progres_debut("nombre", fin, debu);
    examiner_intervalle(seuil, voulu, reglages);
    liberer_tables();

    sortie << " \n \n \t Il y a  " << w2 << "  nombres ";
    if (choix0 == 3)
        sortie << " premiers de ce type, chacun etant la concatenation d'au moins 2 autres.\n ";
    else
        sortie << "de ce type. \n ";
    if (compter == 0) {
        sortie << " \n \t Entre crochet apres chaque nombre : l'effectif des concanetations differentes possibles. ";
        sortie << " \n \t Un nombre premier etant comptabilise comme une concanetation de lui meme. \n \n  ";
    }
    return 1;
}

}  // namespace premiers
