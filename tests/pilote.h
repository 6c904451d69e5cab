// Runs the built program as a user would: in a temporary folder, its answers
// written all at once into a pipe, returning its output, its files and status.
#pragma once

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace essai {

struct Options {
    std::optional<std::string> liste;   // ./liste2.txt before the run (none: absent)
    std::optional<std::string> compte;  // ./NN2.txt before the run
    std::string dossier;                // run in this folder, files as they are (empty: a fresh one)
    long limite_fichier = -1;           // RLIMIT_FSIZE in bytes, -1 none
    long limite_memoire = -1;           // RLIMIT_AS in bytes, -1 none
    int signal = 0;                     // sent once quand() says so
    std::function<bool(const std::string& dossier, const std::string& sortie)> quand;
    double delai_max = 120;             // seconds before the run is killed
    bool garder_entree = false;         // keep standard input open until the signal is sent
    std::string programme;              // the executable to run (empty: the program)
};

struct Resultat {
    std::string sortie, erreur;
    std::optional<std::string> liste, compte;
    int statut = -1;     // exit status, or 128 + signal when killed by one
    std::string dossier; // where it ran (kept while the Resultat lives)
};

Resultat lancer(const std::string& entree, const Options& o = {});

// Contents of a file, or nothing when it does not exist.
std::optional<std::string> lire(const std::string& chemin);
void ecrire(const std::string& chemin, const std::string& contenu);
std::string dossier_temporaire();

// The list file as the program writes it for the first n primes, and the
// first n primes themselves, from a sieve of the tests' own.
std::string liste_de(long n);
const std::vector<long>& premiers_jusqua(long borne);

}  // namespace essai
