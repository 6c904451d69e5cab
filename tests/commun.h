// Helpers shared by the tests: golden files, the main-menu texts, and running
// a routine of the program in this process with a given standard input.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "pilote.h"
#include "sortie.h"

namespace essai {

inline std::string golden(const std::string& nom) {
    auto s = lire(std::string(PREMIERS_GOLDEN) + "/" + nom);
    if (!s) throw std::runtime_error("golden file missing: " + nom);
    return *s;
}

inline const std::string kInvite = "\n \n \n \t Quel est votre choix ? : ";
inline std::string menu() { return golden("menu.txt") + kInvite; }

// Runs f with `entree` as standard input (a pipe) and returns what f wrote
// on standard output.
inline std::string avec_entree(const std::string& entree, const std::function<void()>& f) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    if (write(p[1], entree.data(), entree.size()) != static_cast<ssize_t>(entree.size()))
        throw std::runtime_error("write");
    close(p[1]);
    int ancien0 = dup(0), ancien1 = dup(1);
    dup2(p[0], 0);
    close(p[0]);
    std::FILE* tmp = std::tmpfile();
    dup2(fileno(tmp), 1);
    f();
    premiers::sortie.vider();
    dup2(ancien1, 1);
    dup2(ancien0, 0);
    close(ancien0);
    close(ancien1);
    std::string s;
    std::rewind(tmp);
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, tmp)) > 0) s.append(b, n);
    std::fclose(tmp);
    return s;
}

// Makes a fresh folder the working directory of this test process.
inline std::string dans_dossier_neuf() {
    std::string d = dossier_temporaire();
    if (chdir(d.c_str()) != 0) throw std::runtime_error("chdir");
    return d;
}

// Number of times `motif` stands in `s`.
inline int compte(const std::string& s, const std::string& motif) {
    int n = 0;
    for (std::size_t q = s.find(motif); q != std::string::npos; q = s.find(motif, q + motif.size())) ++n;
    return n;
}

// A valid list with blanks of its own, run with these answers: read as it
// is, never rewritten, no notice, and `vu` in the output.
inline void lue_sans_reecriture(const std::string& liste, const std::string& cpt, const std::string& entree,
                                const std::string& vu) {
    Options o;
    o.liste = liste;
    o.compte = cpt;
    Resultat r = lancer(entree, o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.liste, o.liste);
    EXPECT_EQ(r.compte, cpt);
    EXPECT_EQ(r.erreur, "");
    EXPECT_NE(r.sortie.find(vu), std::string::npos);
}

// The prime of rank r, from the tests' own sieve, and its listing entry as
// the program writes it.
inline long premier_de_rang(long r) {
    long borne = 1000;
    while (static_cast<long>(premiers_jusqua(borne).size()) < r) borne *= 2;
    return premiers_jusqua(borne)[r - 1];
}
inline std::string entree_rang(long r) { return "[ " + std::to_string(r) + " : " + std::to_string(premier_de_rang(r)) + " ]"; }

// In a namespace of their own: a test with a checker of the same name for
// files of its own does not see these.
namespace coherence {

// The count is a plain number n and the list holds the first n primes.
inline long fichiers_coherents(const std::optional<std::string>& liste, const std::optional<std::string>& cpt) {
    EXPECT_TRUE(cpt && liste);
    if (!cpt || !liste) return -1;
    EXPECT_TRUE(std::regex_match(*cpt, std::regex("[0-9]+"))) << *cpt;
    long n = std::stol(*cpt);
    EXPECT_TRUE(*liste == liste_de(n)) << "compte " << n << ", liste de " << liste->size() << " octets";
    return n;
}
inline long fichiers_coherents(const Resultat& r) { return fichiers_coherents(r.liste, r.compte); }

}  // namespace coherence

// The dialogue of the primes between two bounds; in a namespace of their own
// too, as other tests have texts of these names.
namespace intervalle {

inline const std::string kInf = "\n \t Limite inferieure ? : ";
inline const std::string kSup = "\n \t Limite superieure ? : ";
inline const std::string kAff = "\n \n \t Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ";
inline const std::string kEntete = " \n \n \t  Entre ces limites, les nombres premiers sont : ";

inline std::string ligne_compte(long long n) {
    return " \n \n \t  Il y a  " + std::to_string(n) + "  nombres premiers entre ces limites. \n \n \n ";
}

}  // namespace intervalle

}  // namespace essai
