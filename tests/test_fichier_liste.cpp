// The list file stream: appended entries in plain decimal with one blank, the same
// parse inside the buffer and at its end, and the engine counting what it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commun.h"
#include "etat.h"
#include "fichier_liste.h"
#include "moteur.h"

using namespace essai;
// The program's names this file uses, one by one: its tests' own short
// names (f, l, v, ...) are also program-wide variables of the program.
using premiers::cloturer;
using premiers::demarrer;
using premiers::fermer_liste;
using premiers::FluxListe;
using premiers::initialiser_fichiers;
using premiers::initialiser_table;
using premiers::np;
using premiers::Position;
using premiers::rang_suivant;

namespace {

struct Lecture {
    std::vector<std::int64_t> nombres;
    FluxListe::Lu fin;  // what stopped the reading
    std::int64_t position;
};

Lecture lire_tout(const std::string& contenu) {
    dans_dossier_neuf();
    ecrire("l.txt", contenu);
    FluxListe f;
    EXPECT_TRUE(f.ouvrir("./l.txt"));
    f.lire_depuis(0);
    Lecture l;
    std::int64_t x;
    while ((l.fin = f.lire_nombre(x)) == FluxListe::kNombre) l.nombres.push_back(x);
    l.position = f.position();
    return l;
}

}  // namespace

TEST(FichierListe, LesAjoutsSontEnDecimalSuivisDUnBlanc) {
    // Small gaps, gaps that carry through every digit and add one in front,
    // gaps too wide to add, values going down, the eight low digits with
    // zeros in front and their high digits changing, and the ends of 64 bits.
    const std::vector<std::int64_t> v = {
        2, 3, 5, 7, 97, 101, 9973, 10007, 99991, 100003, 99999989, 100000007, 100000037,
        199999991, 200000033, 300000007, 1109999999, 1110000001, 1199999999, 1200000001,
        2000000000000, 2000000004095, 2000000008191, 2000000008192, 999999999989, 1000000000039,
        1000000000039 + (1 << 20), 1000000000039 + (2 << 20) - 1, 5, 9999999999999999, 10000000000000061, 11,
        9223372036854775783, 1, 9, 10, 99, 100, 999999, 1000000, 9223372036854775807};
    dans_dossier_neuf();
    ecrire("l.txt", "");
    std::string attendu;
    {
        FluxListe f;
        ASSERT_TRUE(f.ouvrir("./l.txt"));
        for (std::int64_t x : v) {
            f.ajouter(x);
            attendu += std::to_string(x) + " ";
        }
        EXPECT_EQ(f.en_attente(), static_cast<std::int64_t>(v.size()));
    }
    EXPECT_EQ(lire("l.txt"), attendu);
}

TEST(FichierListe, UnLongFichierSeRelitEntier) {
    // Far more than one read buffer and one write buffer, so that entries
    // straddle the refills.
    dans_dossier_neuf();
    ecrire("l.txt", "");
    std::vector<std::int64_t> v;
    std::int64_t x = 1;
    for (int e = 0; e < 400000; ++e) v.push_back(x += 1 + e % 7 * 1000003);
    {
        FluxListe f;
        ASSERT_TRUE(f.ouvrir("./l.txt"));
        for (std::int64_t y : v) f.ajouter(y);
    }
    auto l = lire_tout(*lire("l.txt"));
    EXPECT_EQ(l.fin, FluxListe::kFin);
    EXPECT_EQ(l.nombres, v);
}

TEST(FichierListe, AnalyseDesEntrees) {
    struct Cas {
        std::string texte;
        std::vector<std::int64_t> nombres;
        FluxListe::Lu fin;
        std::int64_t position;  // of the cursor at the end of the file
    };
    const Cas cas[] = {
        {"2 3 ", {2, 3}, FluxListe::kFin, 4},
        {" \t\r\n 17\n\n19", {17, 19}, FluxListe::kFin, 11},
        {"9223372036854775807 1", {9223372036854775807, 1}, FluxListe::kFin, 21},
        {"1234567890123456789 ", {1234567890123456789}, FluxListe::kFin, 20},
        {"9223372036854775808 ", {}, FluxListe::kAbime, 0},
        {"7 12345678901234567890 ", {7}, FluxListe::kAbime, 2},
        {"5 12a 7 ", {5}, FluxListe::kAbime, 2},
        {"5 -3 ", {5}, FluxListe::kAbime, 2},
        {"0 ", {0}, FluxListe::kFin, 2},
        {"12345678 123456789 1234567890123456 12345678901234567 00000000000000000000000000007 ",
         {12345678, 123456789, 1234567890123456, 12345678901234567}, FluxListe::kAbime, 0},
        {"1 22 333 4444 55555 666666 7777777 88888888 ",
         {1, 22, 333, 4444, 55555, 666666, 7777777, 88888888}, FluxListe::kFin, 44},
    };
    // Each text alone, then followed by enough white space that its entries
    // lie well inside the buffer: the answers are the same.
    for (const Cas& c : cas) {
        for (const std::string& suite : {std::string(), std::string(40, ' ') + "1 "}) {
            auto l = lire_tout(c.texte + suite);
            std::vector<std::int64_t> n = c.nombres;
            FluxListe::Lu fin = c.fin;
            std::int64_t position = c.position;
            if (!suite.empty() && fin == FluxListe::kFin) {
                n.push_back(1);
                position = static_cast<std::int64_t>(c.texte.size() + suite.size());
            }
            EXPECT_EQ(l.nombres, n) << c.texte << "|" << suite.size();
            EXPECT_EQ(l.fin, fin) << c.texte << "|" << suite.size();
            if (fin == FluxListe::kFin) {
                EXPECT_EQ(l.position, position) << c.texte;
            }
        }
    }
}

TEST(FichierListe, UneTeteRefaiteALOuvertureEstCompteeUneFois) {
    // The stream itself writes 2 and 3 again when the head of the list is
    // damaged; the primes computed behind them take ranks 3 on.
    dans_dossier_neuf();
    ecrire("liste2.txt", "2 abc");
    ecrire("NN2.txt", "2");
    initialiser_fichiers();
    initialiser_table();
    demarrer(Position::reprise);
    while (np < 5) rang_suivant();
    cloturer();
    fermer_liste();
    EXPECT_EQ(lire("liste2.txt"), "2 3 5 7 11 ");
    EXPECT_EQ(lire("NN2.txt"), "5");
}

TEST(FichierListe, ChaqueLongueurEtChaqueBlanc) {
    // Every count of digits from 1 to 22, each kind of white space behind,
    // inside the buffer and at the end of the file: up to 19 digits of a
    // 64-bit value are an entry (leading zeros too), more are damage.
    for (unsigned k = 1; k <= 22; ++k) {
        for (const char* blanc : {" ", "\n", "\t", "\r", "\v", "\f"}) {
            for (bool zeros : {false, true}) {
                std::string mot = zeros ? std::string(k - 1, '0') + "7" : std::string(k, '9');
                if (!zeros && k == 19) mot = "9223372036854775807";
                for (const std::string& suite : {std::string(), std::string(40, ' ') + "1 "}) {
                    auto l = lire_tout("5 " + mot + blanc + suite);
                    SCOPED_TRACE(mot + "|" + std::to_string(suite.size()));
                    if (k > 19) {
                        EXPECT_EQ(l.fin, FluxListe::kAbime);
                        EXPECT_EQ(l.nombres, std::vector<std::int64_t>{5});
                        continue;
                    }
                    std::vector<std::int64_t> n = {5, zeros ? 7 : std::stoll(mot)};
                    if (!suite.empty()) n.push_back(1);
                    EXPECT_EQ(l.fin, FluxListe::kFin);
                    EXPECT_EQ(l.nombres, n);
                }
            }
        }
    }
}
