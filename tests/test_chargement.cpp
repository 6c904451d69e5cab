// The checked load of a stretch of the list file, in this process: entries of
// every length and white space of every kind, damage deep inside a stretch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "chargement.h"
#include "commun.h"
#include "tableau.h"

using namespace essai;
using namespace premiers;

namespace {

// A file of the tests' own holding texte, open for reading.
class Fichier {
public:
    explicit Fichier(const std::string& texte) {
        chemin_ = dossier_temporaire() + "/liste";
        ecrire(chemin_, texte);
        fd_ = ::open(chemin_.c_str(), O_RDONLY);
    }
    ~Fichier() {
        ::close(fd_);
        std::remove(chemin_.c_str());
    }
    int fd() const { return fd_; }

private:
    std::string chemin_;
    int fd_ = -1;
};

// Loads the whole file behind "2 3" (ranks 1 and 2) in stretches as large as
// it asks for, as the engine does, into table.
struct Charge {
    std::int64_t entrees = 0;  // ranks 3 ... 2 + entrees are valid
    std::int64_t fin = 0;      // offset behind the digits of the last one
    Lot::Arret arret = Lot::kSuite;
};

Charge charger(const std::string& texte, Tableau& table, std::int64_t octets, std::int64_t max = 1L << 40) {
    Fichier f(texte);
    Charge c;
    std::int64_t rang = 2, prec = 3, off = 3;
    c.fin = 3;
    table.agrandir(3);
    table.poser(1, 2);
    table.poser(2, 3);
    Lot lot;
    do {
        lot = charger_lot(f.fd(), off, rang, prec, max - (rang - 2), octets, &table);
        if (lot.entrees > 0) {
            rang += lot.entrees;
            prec = lot.dernier;
            c.fin = lot.fin;
        }
        off = lot.reprise;
    } while (lot.arret == Lot::kSuite);
    c.entrees = rang - 2;
    c.arret = lot.arret;
    liberer_tampons();
    return c;
}

// The first n primes, each written as ecrire gives it and followed by sep(r).
std::string liste(long n, const std::function<std::string(long)>& sep,
                  const std::function<std::string(long, long)>& ecrit = {}) {
    const auto& p = premiers_jusqua(n < 10 ? 100 : static_cast<long>(n * 20.0));
    std::string s;
    for (long r = 1; r <= n; ++r) {
        s += ecrit ? ecrit(r, p[r - 1]) : std::to_string(p[r - 1]);
        s += sep(r);
    }
    return s;
}

}  // namespace

TEST(Chargement, LongueListeValideEnMorceaux) {
    // White space of every kind and length between the entries, leading
    // zeros up to 18 digits: every entry read, each one the prime of its
    // rank, whatever the size of the stretches.
    const long n = 300000;
    const char* blancs[] = {" ", "\n", "\t", "\r\n", "\v", "\f", "  \n\t", " \r "};
    std::string texte = liste(
        n, [&](long r) { return std::string(blancs[r % 8]); },
        [](long r, long p) {
            std::string d = std::to_string(p);
            std::size_t z = r % 97 == 0 ? 18 - d.size() : r % 5 == 0 ? r % 4 : 0;
            return std::string(z, '0') + d;
        });
    for (std::int64_t octets : {std::int64_t{64} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20}) {
        SCOPED_TRACE(octets);
        Tableau t;
        Charge c = charger(texte, t, octets);
        EXPECT_EQ(c.arret, Lot::kFin);
        ASSERT_EQ(c.entrees, n - 2);
        const auto& p = premiers_jusqua(n * 20);
        for (long r = 1; r <= n; ++r) ASSERT_EQ(t[r], p[r - 1]) << r;
    }
}

TEST(Chargement, EntreeAbimeeAuMilieuDUnMorceau) {
    // The damaged entry stands far from the end of the file, with valid text
    // around it: the entries before it are taken, none after.
    const long n = 200000, abime = 123457;
    const auto& p = premiers_jusqua(n * 20);
    const std::string vrai = std::to_string(p[abime - 1]);
    const std::vector<std::pair<const char*, std::string>> cas = {
        {"vingt chiffres", "12345678901234567890"},
        {"vingt chiffres commencant par des zeros", std::string(20 - vrai.size(), '0') + vrai},
        {"dix-neuf chiffres au-dela de 2^63", "9223372036854775808"},
        {"dix-neuf chiffres sous 10^18", std::string(19 - vrai.size(), '0') + vrai},
        {"une lettre derriere les chiffres", vrai + "a"},
        {"deux-points derriere les chiffres", vrai + ":"},
        {"une barre derriere les chiffres", vrai + "/"},
        {"un octet hors ASCII", vrai + "\xff"},
        {"un octet nul", vrai + std::string(1, '\0')},
        {"un signe devant", "+" + vrai},
        {"le premier suivant", std::to_string(p[abime])},
        {"un compose", std::to_string(p[abime - 1] + 2 == p[abime] ? p[abime - 1] + 1 : p[abime - 1] + 2)},
        {"le premier d'avant", std::to_string(p[abime - 2])},
        {"seize chiffres", "1000000000000037"},
        {"huit chiffres", "10000019"},
    };
    for (const auto& [quoi, mot] : cas) {
        SCOPED_TRACE(quoi);
        std::string tete = liste(abime - 1, [](long) { return std::string(" "); });
        std::string texte = tete + mot + " " + liste(n, [](long) { return std::string(" "); }).substr(tete.size() + vrai.size() + 1);
        Tableau t;
        Charge c = charger(texte, t, 1 << 20);
        EXPECT_EQ(c.arret, Lot::kAbime);
        EXPECT_EQ(c.entrees, abime - 1 - 2);
        EXPECT_EQ(c.fin, static_cast<std::int64_t>(tete.size()) - 1);
        EXPECT_EQ(t[abime - 1], p[abime - 2]);
    }
}

TEST(Chargement, AuPlusMaxEntrees) {
    const long n = 100000;
    std::string texte = liste(n, [](long) { return std::string(" "); });
    Tableau t;
    Charge c = charger(texte, t, 1 << 20, 54321);
    EXPECT_EQ(c.arret, Lot::kLimite);
    EXPECT_EQ(c.entrees, 54321);
}

TEST(Chargement, AbimeAuxBordsDesLotsDeComparaison) {
    // Entries are checked against the primes a batch at a time: a wrong
    // entry at the first, last and next place of a batch, or at the very
    // first rank, stops the load right before it, and the table's slots
    // behind it keep what they held.
    const long n = 3000;
    const auto& p = premiers_jusqua(n * 20);
    for (long abime : {3L, 4L, 513L, 514L, 515L, 1025L, 1026L, 1027L, 2999L, 3000L}) {
        SCOPED_TRACE(abime);
        std::string texte;
        std::int64_t fin = 0;  // behind the digits of the entry before the wrong one
        for (long r = 1; r <= n; ++r) {
            if (r == abime) fin = static_cast<std::int64_t>(texte.size()) - 1;
            texte += std::to_string(r == abime ? p[r - 1] + 1 : p[r - 1]) + "\n";
        }
        Tableau t;
        t.agrandir(n + 1);
        for (long r = 3; r <= n; ++r) t.poser(r, 1000000000 + r);
        Charge c = charger(texte, t, 1 << 20);
        EXPECT_EQ(c.arret, Lot::kAbime);
        EXPECT_EQ(c.entrees, abime - 3);
        EXPECT_EQ(c.fin, fin);
        for (long r = 3; r < abime; ++r) ASSERT_EQ(t[r], p[r - 1]) << r;
        for (long r = abime; r <= n; ++r) ASSERT_EQ(t[r], 1000000000 + r) << r;
    }
}
