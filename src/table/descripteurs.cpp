// The descriptors a run of the engine needs, made sure of before it opens or
// writes either file: short of them, the request stops, the files untouched.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "avis.h"
#include "etat_run.h"

namespace premiers {

bool descripteurs_libres(int n) {
    constexpr int kMax = 8;
    int pris[kMax];
    int nb = 0;
    bool ok = true;
    while (nb < n && nb < kMax) {
        // A path alone: no permission asked, nothing read.
        int fd = ::open("/", O_PATH | O_CLOEXEC);
        if (fd < 0) {
            ok = errno != EMFILE && errno != ENFILE;
            break;
        }
        pris[nb++] = fd;
    }
    while (nb > 0) ::close(pris[--nb]);
    return ok;
}

void exiger_descripteurs(int n) {
    if (n <= 0 || descripteurs_libres(n)) return;
    avis("plus assez de descripteurs de fichiers (limite des fichiers ouverts) pour " + std::string(kListe) +
         " et " + std::string(kCompte) + " : demande abandonnee, fichiers inchanges.");
    throw Abandon{false};
}

}  // namespace premiers
