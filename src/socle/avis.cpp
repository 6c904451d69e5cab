// The one writer of the program's notices on standard error, each a single
// line beginning "Attention : ".
#include "avis.h"

#include "progres.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

void avis(const std::string& texte) {
    progres_effacer();
    std::string ligne = "Attention : " + texte + "\n";
    if (fin_sur_signal && !pret_a_ecrire(2)) return;
    systeme::ecrire_tout(2, ligne.data(), ligne.size());
}

}  // namespace premiers
