// Entry point: --help and --version answered, any other argument refused;
// without one the whole program is the main loop.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bibliotheques.h"
#include "systeme.h"
#include "etat.h"
#include "signaux.h"

namespace {

const char* kAide =
    "Utilisation : premiers [--help | --version]\n"
    "Programme interactif sur les nombres premiers : decomposition en facteurs premiers,\n"
    "nombres premiers avec leurs rangs, nombres premiers entre deux bornes, nombres\n"
    "dont les chiffres se coupent en nombres premiers consecutifs.\n"
    "Sans argument, le programme pose ses questions et lit une reponse par mot sur\n"
    "l'entree standard. Les nombres premiers calcules sont gardes dans ./liste2.txt\n"
    "et ./NN2.txt, dans le dossier courant ; les reponses tapees au terminal dans\n"
    "~/.premiers_historique.\n"
    "  --help     affiche cette aide\n"
    "  --version  affiche la version\n"
    "Au terminal, Ctrl-C ramene au menu principal, Ctrl-D sur une ligne vide termine.\n"
    "Statut de sortie : 1 a la fin normale (choix 0 ou fin des reponses), 2 pour un\n"
    "argument refuse, un fichier qui n'est pas un fichier ordinaire ou une liste qui\n"
    "n'en est pas une, 128 + n a la fin sur le signal n (143 pour SIGTERM, 129 pour\n"
    "SIGHUP, 130 pour Ctrl-C hors d'un terminal). Voir man premiers.\n";

// Writes the whole of s to fd; false when it cannot.
bool ecrire_tout(int fd, const char* s) { return premiers::systeme::ecrire_tout(fd, s, std::strlen(s)); }

// The arguments, looked at before anything is touched: the answer to
// --help or --version, or the refusal of any other.
int arguments(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ecrire_tout(1, kAide) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return ecrire_tout(1, "premiers " PREMIERS_VERSION "\n") ? 0 : 1;
    const char* refuse = argc > 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)
                             ? argv[2]
                             : argv[1];
    std::string ligne = std::string("premiers : argument inconnu : ") + refuse +
                        " (premiers --help pour l'aide)\n";
    ecrire_tout(2, ligne.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return arguments(argc, argv);
    // Descriptors 0 to 2 closed at start would be taken by the first files
    // opened, and the screen's text written into the list: each is opened on
    // /dev/null first.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int n = ::open("/dev/null", O_RDWR);
            if (n >= 0 && n != fd) {
                ::dup2(n, fd);
                ::close(n);
            }
        }
    }
    // Under an address-space limit (ulimit -v), each thread's own malloc
    // arena would reserve 64 MiB of it at once, whenever the thread first
    // allocates: room the prime table needs, taken at moments that vary from
    // run to run. The threads then share the one arena.
    struct rlimit rl;
    if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
    premiers::charger_flint_sous_limites();
    premiers::executer(premiers::boucle);
}
