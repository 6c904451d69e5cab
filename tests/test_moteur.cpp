// The prime table engine driven directly: loading from the list file,
// computing and appending, the count file, the read position, and the way
// the list file is kept whole before appending.
#include <gtest/gtest.h>

#include <filesystem>

#include "commun.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;
using namespace premiers;

namespace {

// A fresh folder holding these files, and the table as at program start.
void partir_de(const std::optional<std::string>& l, const std::optional<std::string>& c) {
    dans_dossier_neuf();
    if (l) ecrire("liste2.txt", *l);
    if (c) ecrire("NN2.txt", *c);
    initialiser_fichiers();
    initialiser_table();
}

// One ranked-listing style run up to rank cible.
void jusqua(std::int64_t cible, Position p = Position::reprise) {
    demarrer(p);
    while (np < cible) rang_suivant();
    cloturer();
    fermer_liste();
    if (p != Position::relance) {
        np = npmax;
        Npremnp = Npremmax;
    }
}

void attendre_table(std::int64_t n) {
    const auto& p = premiers_jusqua(1000000);
    ASSERT_EQ(npmax, n);
    ASSERT_EQ(np, n);
    for (std::int64_t r = 1; r <= n; ++r) ASSERT_EQ(Nprem[r], p[r - 1]) << "rang " << r;
    EXPECT_EQ(Npremmax, p[n - 1]);
}

}  // namespace

TEST(Moteur, Rang3AvecFichiersNeufs) {
    partir_de(std::nullopt, std::nullopt);
    EXPECT_EQ(lire("liste2.txt"), "2 3 ");
    EXPECT_EQ(np, 2);
    EXPECT_EQ(pos, 4);
    jusqua(3);
    EXPECT_EQ(Nprem[3], 5);
    EXPECT_EQ(lire("liste2.txt"), "2 3 5 ");
    EXPECT_EQ(lire("NN2.txt"), "3");
    attendre_table(3);
}

TEST(Moteur, ChargeCeQueLeFichierTientPuisCalcule) {
    // Count 5, table at 2: ranks 3 to 5 come from the file (kept as it is,
    // with its own line ends), 6 to 12 are computed and appended behind.
    partir_de("2\n3\n5\n7\n11\n", "5");
    jusqua(12);
    attendre_table(12);
    EXPECT_EQ(lire("liste2.txt"), "2\n3\n5\n7\n11\n13 17 19 23 29 31 37 ");
    EXPECT_EQ(lire("NN2.txt"), "12");
}

TEST(Moteur, UnRunQuiNeFaitQueChargerNeToucheAucunFichier) {
    std::string liste = liste_de(20);
    partir_de(liste, "20");
    jusqua(10);
    attendre_table(10);
    EXPECT_EQ(lire("liste2.txt"), liste);
    EXPECT_EQ(lire("NN2.txt"), "20");
    // pos stands right behind the digits of the prime of rank 10 (29).
    EXPECT_EQ(pos, static_cast<std::int64_t>(liste_de(10).size()) - 1);
    // A second run resumes there and reads each entry once.
    jusqua(15);
    attendre_table(15);
    EXPECT_EQ(pos, static_cast<std::int64_t>(liste_de(15).size()) - 1);
    EXPECT_EQ(lire("liste2.txt"), liste);
}

TEST(Moteur, BlancsVariesEntreLesEntrees) {
    std::string liste = "2\t3\r\n5  7\n\n11\t\t13 ";
    partir_de(liste, "6");
    jusqua(4);
    EXPECT_EQ(pos, 9);  // behind "7"
    jusqua(8);
    attendre_table(8);
    EXPECT_EQ(lire("liste2.txt"), liste + "17 19 ");
    EXPECT_EQ(lire("NN2.txt"), "8");
}

TEST(Moteur, PasApresSeptEtApresVingtTrois) {
    partir_de(liste_de(9), "9");
    jusqua(4);
    EXPECT_EQ(Nprem[4], 7);
    // The file holds rank 5 (11) too: ask a computation from rank 4 by making
    // the count say 4.
    ecrire("NN2.txt", "4");
    jusqua(5);
    EXPECT_EQ(Npremnp, 11);
    EXPECT_EQ(lire("liste2.txt"), liste_de(5));
    jusqua(10);
    EXPECT_EQ(Nprem[10], 29);
    EXPECT_EQ(Npremnp, 29);
    attendre_table(10);
}

TEST(Moteur, LesTroisPositionnements) {
    std::string liste = liste_de(30);
    partir_de(liste, "30");
    jusqua(10, Position::saut);
    attendre_table(10);
    std::int64_t p10 = static_cast<std::int64_t>(liste_de(10).size()) - 1;
    EXPECT_EQ(pos, p10);
    // A restart reads ranks 3 and above again; np comes back to npmax and pos
    // never moves backwards.
    jusqua(6, Position::relance);
    EXPECT_EQ(np, 10);
    EXPECT_EQ(pos, p10);
    jusqua(12, Position::relance);
    attendre_table(12);
    EXPECT_EQ(pos, static_cast<std::int64_t>(liste_de(12).size()) - 1);
    jusqua(14, Position::reprise);
    attendre_table(14);
    EXPECT_EQ(lire("liste2.txt"), liste);
    EXPECT_EQ(lire("NN2.txt"), "30");
    // Past the end of the file: computed, appended, counted.
    jusqua(35, Position::saut);
    attendre_table(35);
    EXPECT_EQ(lire("liste2.txt"), liste_de(35));
    EXPECT_EQ(lire("NN2.txt"), "35");
}

TEST(Moteur, LaListeParRangsLaissePosDerriereLeDernierLu) {
    // The ranked listing's dialogues one after another, the list on file far
    // enough for all but the last: pos stands behind the last prime read,
    // which for a bound is the first one above it, one rank past the last
    // shown. Primes computed leave it where it was.
    partir_de(liste_de(60), "60");
    auto derriere = [](long rg) { return static_cast<std::int64_t>(liste_de(rg).size()) - 1; };
    struct Cas {
        const char* reponse;
        long np;   // the table's rank after it
        long lu;   // the rank pos stands behind
    };
    const Cas cas[] = {
        {"5", 7, 7},        // ranks 3 to 7
        {"=12", 12, 12},    // the prime of rank 12
        {"-100", 26, 26},   // up to 97 (rank 25): 101 read
        {"=-200", 47, 47},  // 199 (rank 46): 211 read
        {"=70", 70, 47},    // ranks 61 on computed
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        avec_entree(std::string(c.reponse) + " 0", [] { premier(); });
        EXPECT_EQ(np, c.np);
        EXPECT_EQ(npmax, c.np);
        EXPECT_EQ(pos, derriere(c.lu));
    }
    EXPECT_EQ(lire("liste2.txt"), liste_de(70));
    EXPECT_EQ(lire("NN2.txt"), "70");
}

TEST(Moteur, CalculLongEgalUnCribleIndependant) {
    partir_de(std::nullopt, std::nullopt);
    jusqua(78498);
    attendre_table(78498);
    EXPECT_EQ(lire("liste2.txt"), liste_de(78498));
    EXPECT_EQ(lire("NN2.txt"), "78498");
}

TEST(Moteur, ListePlusLongueQueSonCompteEstCoupee) {
    // An interrupted run left entries beyond the count (and a partial one):
    // the count is trusted and every append lands at its rank.
    partir_de(liste_de(15) + "5", "10");
    jusqua(12);
    attendre_table(12);
    EXPECT_EQ(lire("liste2.txt"), liste_de(12));
    EXPECT_EQ(lire("NN2.txt"), "12");
}

TEST(Moteur, UnAjoutNeColleJamaisSesChiffres) {
    partir_de("2 3 5 7", "4");
    jusqua(6);
    EXPECT_EQ(lire("liste2.txt"), "2 3 5 7 11 13 ");
    EXPECT_EQ(lire("NN2.txt"), "6");
}

TEST(Moteur, LeCompteEstRemplaceSansFichierTemporaireLaisse) {
    partir_de(std::nullopt, std::nullopt);
    jusqua(5);
    EXPECT_EQ(lire("NN2.txt"), "5");
    // Nothing beside the two files: each temporary name was renamed away.
    std::vector<std::string> autres;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename() != "liste2.txt" && e.path().filename() != "NN2.txt") autres.push_back(e.path());
    EXPECT_TRUE(autres.empty()) << autres.front();
}
