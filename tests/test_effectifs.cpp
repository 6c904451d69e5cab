// Counts past 2^31 - 1: the primes between two bounds through the program,
// and the numbers a concatenation search keeps, counted in this process.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "decoupe.h"
#include "recherche.h"
#include "commun.h"
#include "concatenation.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;

TEST(Effectifs, PremiersJusquaCentMilliards) {
    // pi(10^11) = 4118054813, above 2^32 even.
    using namespace intervalle;
    auto r = lancer("3 1 100000000000 1 0");
    EXPECT_EQ(r.sortie, menu() + " \n " + intervalle::kInf + " \n  " + intervalle::kSup + kAff + ligne_compte(4118054813LL) + menu());
    EXPECT_EQ(r.statut, 1);
    coherence::fichiers_coherents(r);
}

namespace {

// The numbers kept by a count-only search of [bas, haut] in this process,
// the counter starting at depart, by chunks or one number at a time.
std::int64_t compter_depuis(std::int64_t depart, int choix, const char* bas, const char* haut, bool rapide) {
    premiers::choix0 = choix;
    premiers::compter = 1;
    premiers::debu = NTL::conv<NTL::ZZ>(bas);
    premiers::fin = NTL::conv<NTL::ZZ>(haut);
    premiers::P1 = premiers::fin;
    premiers::creer_tables(premiers::nombre_chiffres());
    premiers::ReglagesRecherche r;
    r.recherche_rapide = rapide;
    premiers::w2 = depart;
    premiers::examiner_intervalle(choix == 3 ? 2 : 1, choix == 3 ? 2 : 1, r);
    premiers::liberer_tables();
    return premiers::w2;
}

bool est_premier(long n) {
    if (n < 2) return false;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// What a search of [bas, haut] keeps, from the splits themselves: the numbers
// with a split (choice 2), the primes with another split than themselves
// (choice 3).
std::int64_t gardes_entre(int choix, long bas, long haut) {
    std::int64_t n = 0;
    for (long x = bas; x <= haut; ++x) {
        auto s = coupes(std::to_string(x), [](const std::string& piece) { return est_premier(std::stol(piece)); });
        if (choix == 3 ? est_premier(x) && s.size() >= 2 : !s.empty()) ++n;
    }
    return n;
}

}  // namespace

TEST(Effectifs, RechercheAuDelaDeDeuxPuissanceTrenteEtUn) {
    // A search that has already kept 2^31 - 1 numbers goes on counting: the
    // count never wraps, on either path of the search.
    dans_dossier_neuf();
    premiers::initialiser_fichiers();
    premiers::initialiser_table();
    const std::int64_t plein = std::numeric_limits<std::int32_t>::max();
    struct Cas {
        int choix;
        const char* bas;
        const char* haut;
        bool rapide;
    };
    for (Cas c : {Cas{2, "1", "3000", true}, Cas{2, "1", "3000", false}, Cas{3, "1", "3000", true},
                  Cas{3, "1", "3000", false}}) {
        SCOPED_TRACE(std::string("choix ") + std::to_string(c.choix) + " " + c.bas + ".." + c.haut +
                     (c.rapide ? " par morceaux" : " un a un"));
        // The count from zero is that of the splits, every last digit of a
        // prime among them; past 2^31 - 1 it only adds to what was kept.
        std::int64_t seul = compter_depuis(0, c.choix, c.bas, c.haut, c.rapide);
        ASSERT_EQ(seul, gardes_entre(c.choix, std::stol(c.bas), std::stol(c.haut)));
        EXPECT_EQ(compter_depuis(plein, c.choix, c.bas, c.haut, c.rapide), plein + seul);
        EXPECT_EQ(compter_depuis(2 * plein + 10, c.choix, c.bas, c.haut, c.rapide), 2 * plein + 10 + seul);
    }
}
