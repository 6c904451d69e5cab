// The quadratic sieves' share read from what they write: PARI's progress
// lines and FLINT's relations file, real ones, and the words of the line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "crible.h"
#include "progres.h"
#include "pilote.h"

using namespace premiers;

namespace {

// PARI 2.15's sieve on a product of two primes of 30 and 31 digits, its
// mpqs debug level at 4, in the pieces it gave them to its error channel.
const std::vector<std::string> kAvantReleve = {
    "MPQS: number to factor N = 800000000000000000000000000072200000000000000000000000000357\n",
    "MPQS: factoring number of 60 decimal digits\n",
    "MPQS: sieving interval = [-80000, 80000]\n",
    "MPQS: size of factor base = 4801\n",
    "MPQS: striving for 4811 relations\n",
    "MPQS: coefficients A will be built from 8 primes each\n",
    "MPQS: primes for A to be chosen near FB[121] = 1451\n",
    "MPQS: smallest prime used for sieving FB[15] = 61\n",
    "MPQS: largest prime in FB = 99721\n",
    "MPQS: bound for `large primes' = 7977680\n",
};
const std::vector<std::string> kApres = {
    "\nMPQS: starting Gauss over F_2 on 4811 distinct relations\n",
    "\n", " *** ", "  ", "Warning: ", "increasing stack size to 16777216", ".", "\n",
    "MPQS: Gauss done: kernel has rank 62, taking gcds...\n",
    "\nMPQS: time in Gauss and gcds = 34 ms\n",
    "MPQS: found 2 factors =\n",
    "\t4000000000000000000000000000021,\n",
    "\t200000000000000000000000000017\n",
};

// FLINT 2.9's relations file on a number of 205 bits: two full relations,
// two partial ones of the same large prime (0x51E71), two alone, one with
// the factor base's last index (0x1193).
const std::vector<std::string> kRelations = {
    "4B625D 0 0 1 3 0 0 0 0 0 0 0 0 0 0 F 1e 1 6b 1 6c 1 6d 1 6f 1 77 1 126 1 12b 1 12f 1 15d 1 193 1 1da 1 b7b "
    "1 f2c 1 1152 1 -68acc5f84102f03365d5384dc2",
    "1 0 0 1 1 0 0 0 0 0 0 0 0 0 0 11 6b 1 6c 1 6d 1 6f 1 77 1 86 1 8c 1 126 1 12b 1 12f 1 142 1 1e0 1 31c 1 46c "
    "1 563 1 8bd 1 94b 1 -6766772b47996b0632168158fe",
    "51E71 0 0 1 2 0 0 0 0 0 0 0 0 0 0 F 23 1 6b 1 6c 1 6d 1 6f 1 85 1 117 1 120 1 126 1 1a4 1 55c 1 823 1 aea 1 "
    "e81 1 118a 1 -826b94cbd69353226eed516530",
    "1 0 2 1 3 0 0 2 0 0 0 0 0 0 0 10 1a 1 45 1 6b 1 6c 1 6d 1 6f 1 77 1 e4 1 126 1 12b 1 12f 1 67d 1 6ea 1 8fb 1 "
    "a46 1 a7f 1 -9b43f761dbc216acd5ba8fcc2f",
    "51E71 0 2 1 0 0 0 0 0 0 0 0 0 0 0 10 5d 1 65 1 6b 1 6c 1 6d 1 6f 1 72 1 88 1 112 1 11d 1 12b 1 14a 1 184 1 "
    "45b 1 ce2 1 ef6 1 -23d090c88162da158e0b0e511a",
    "41274D 0 0 1 0 1 0 0 0 0 0 0 0 1 0 F 11 1 3d 1 6b 1 6c 1 6d 1 6f 1 83 1 119 1 122 1 123 1 2e5 1 365 1 46c 1 "
    "c6f 1 1193 1 6aadfe1c18955a16105baf630",
};

// FLINT's tuning at 205 bits, the number times its multiplier (at most 7
// bits more) falling in its row of 200 bits (4500 factor base primes, 200
// Knuth-Schroeppel primes) or of 210 (8000 and 100): an eighth more of each
// is awaited in the file.
constexpr long kAttendues200 = (4500 + 200) * 9 / 8;
constexpr long kAttendues210 = (8000 + 100) * 9 / 8;

std::string fichier_de(const std::vector<std::string>& lignes) {
    std::string t;
    for (const auto& l : lignes) t += l + "\n";
    return t;
}

}  // namespace

TEST(CribleProgres, LignesDePari) {
    // Whole pieces as PARI gave them, then the same text a character at a
    // time, then in pieces cut anywhere: the same shares at the same points.
    for (std::size_t coupe : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(coupe);
        LignesMpqs l;
        auto donner = [&](const std::string& t) {
            if (coupe == 0) return l.lire(t);
            for (std::size_t i = 0; i < t.size(); i += coupe) l.lire(std::string_view(t).substr(i, coupe));
        };
        for (const auto& t : kAvantReleve) donner(t);
        EXPECT_EQ(l.part(), -1);  // no count yet: "4801", "4811" are no share
        donner("MPQS: computing relations:");
        EXPECT_EQ(l.part(), 0);
        donner(" 1%");
        EXPECT_EQ(l.part(), 1);
        for (int p = 2; p <= 43; ++p) donner(" " + std::to_string(p) + "%");
        EXPECT_EQ(l.part(), 43);
        for (int p = 44; p <= 100; ++p) donner(" " + std::to_string(p) + "%");
        EXPECT_EQ(l.part(), 100);
        for (const auto& t : kApres) donner(t);
        EXPECT_EQ(l.part(), 100);  // "16777216" and "34" are no share either
        // A count that starts over (the sieve asked for more relations) is
        // followed from its start.
        donner("MPQS: computing relations: 1% 2%");
        EXPECT_EQ(l.part(), 2);
    }
}

TEST(CribleProgres, RelationsDeFlint) {
    RelationsFlint r(205);
    EXPECT_EQ(r.part(), -1);
    const std::string t = fichier_de(kRelations);
    // Up to the last line, which names the last index: the row of 200 bits.
    std::size_t avant_derniere = t.rfind('\n', t.size() - 2) + 1;
    r.lire(std::string_view(t).substr(0, avant_derniere));
    EXPECT_EQ(r.trouvees(), 3);  // two full relations, one cycle of two partials
    EXPECT_EQ(r.attendues(), kAttendues200);
    EXPECT_EQ(r.part(), 0);
    r.lire(std::string_view(t).substr(avant_derniere));
    EXPECT_EQ(r.trouvees(), 3);
    EXPECT_EQ(r.attendues(), kAttendues200);
    // A line cut short (the file read while FLINT writes it) counts once
    // it is whole.
    const std::string pleine = kRelations[1] + "\n";
    r.lire(pleine.substr(0, 40));
    EXPECT_EQ(r.trouvees(), 3);
    r.lire(pleine.substr(40));
    EXPECT_EQ(r.trouvees(), 4);
    // An index past the row's factor base: the next row.
    RelationsFlint s(205);
    s.lire("1 0 0 1 1 0 0 0 0 0 0 0 0 0 0 2 6b 1 1194 1 -6766772b47996b0632168158fe\n");
    EXPECT_EQ(s.attendues(), kAttendues210);
    EXPECT_EQ(s.trouvees(), 1);
    // The share: the full relations and the cycles against what is awaited,
    // at most 100 %.
    std::string pleines;
    for (long k = 0; k < kAttendues200 / 2; ++k) pleines += pleine;
    r.lire(pleines);
    EXPECT_EQ(r.trouvees(), 4 + kAttendues200 / 2);
    EXPECT_EQ(r.part(), 50);
    r.lire(pleines);
    r.lire(pleines);
    EXPECT_EQ(r.part(), 100);
}

// The words of the progress line, from what a child would report: PARI's
// share, then FLINT's file in the current folder once it is ahead.
TEST(CribleProgres, LeCribleEnAvanceEstMontre) {
    const std::string dossier = essai::dossier_temporaire();
    ASSERT_EQ(::chdir(dossier.c_str()), 0);
    crible_reprendre();
    EXPECT_EQ(crible_en_cours(), "");
    for (const auto& t : kAvantReleve) crible_lire_pari(t);
    EXPECT_EQ(crible_en_cours(), "");
    crible_lire_pari("MPQS: computing relations:");
    for (int p = 1; p <= 12; ++p) crible_lire_pari(" " + std::to_string(p) + "%");
    EXPECT_EQ(crible_en_cours(), "crible quadratique 12 %");
    crible_flint(205);
    EXPECT_EQ(crible_en_cours(), "crible quadratique 12 %");
    {
        std::ofstream f(dossier + "/1849403427siqs.dat");
        f << fichier_de(kRelations);
        for (long k = 0; k < kAttendues200 * 3 / 10; ++k) f << kRelations[1] << "\n";
    }
    EXPECT_EQ(crible_en_cours(), "crible quadratique 30 %");
    // A new child: nothing known.
    crible_reprendre();
    EXPECT_EQ(crible_en_cours(), "");
}

// A wait's line too wide for the window: the wait's words cut to their head
// first, then its last details dropped, the share and Ctrl-C kept in sight.
TEST(CribleProgres, LaLigneTientDansLaFenetre) {
    using progres_interne::ligne_d_attente;
    const std::string quoi = "factorisation, crible et courbes elliptiques (facteurs de 30 chiffres)";
    const std::string details =
        "crible quadratique 54 %, encore environ 3,5 s, 54 / 513 courbes, niveau fini dans environ 33,2 s";
    const struct {
        std::size_t largeur;
        const char* ligne;
    } cas[] = {
        {199,
         "factorisation, crible et courbes elliptiques (facteurs de 30 chiffres) : 12 s, crible quadratique 54 %, "
         "encore environ 3,5 s, 54 / 513 courbes, niveau fini dans environ 33,2 s, Ctrl-C pour abandonner"},
        {142,
         "factorisation : 12 s, crible quadratique 54 %, encore environ 3,5 s, 54 / 513 courbes, niveau fini dans "
         "environ 33,2 s, Ctrl-C pour abandonner"},
        {119, "factorisation : 12 s, crible quadratique 54 %, encore environ 3,5 s, 54 / 513 courbes, Ctrl-C pour "
              "abandonner"},
        {79, "factorisation : 12 s, crible quadratique 54 %, Ctrl-C pour abandonner"},
        {44, "factorisation : 12 s, Ctrl-C pour abandonner"},
        {20, "factorisation : 12 s"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.largeur);
        EXPECT_EQ(ligne_d_attente(quoi, 12, details, c.largeur), c.ligne);
        EXPECT_LE(ligne_d_attente(quoi, 12, details, c.largeur).size(), c.largeur);
    }
    // No details, and words with no head to cut to.
    EXPECT_EQ(ligne_d_attente("factorisation", 3, "", 79), "factorisation : 3 s, Ctrl-C pour abandonner");
    EXPECT_EQ(ligne_d_attente("crible algebrique", 3, "criblage 25 %", 40), "crible algebrique : 3 s, Ctrl-C pour aba");
}
