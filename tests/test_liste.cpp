// The primes between two bounds, driven through the program: the listing and
// the count byte for byte, and the files extended exactly as far as the trial
// division of every candidate reaches, checked against the tests' own sieve.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "commun.h"

using namespace essai;
using namespace essai::intervalle;

namespace {

// Primes up to at least x.
const std::vector<long>& jusqua(long x) {
    long b = 1 << 16;
    while (b < x) b *= 2;
    return premiers_jusqua(b);
}

struct Attendu {
    std::vector<long long> premiers;
    long rangs = 2;  // primes the files hold afterwards
};

// What a listing of [lo, hi] must give: its primes, and the rank that the
// divisions of its odd candidates from 5 on take the table to. For each
// candidate c the division stops at the first prime that divides c or that
// exceeds the truncated double root of c, divisibility being tried first.
Attendu attendu(long long lo, long long hi) {
    Attendu a;
    for (long long x = lo; x <= 3 && x <= hi; ++x)
        if (x >= 2) a.premiers.push_back(x);
    long long c = std::max(lo, 5LL);
    if (c % 2 == 0) ++c;
    // Near 2^63 the candidates of the tests all have small factors: the
    // tests' primes stop at 2^27.
    const auto& p = jusqua(std::min(static_cast<long>(std::sqrt(static_cast<double>(hi))) + 100, 1L << 27));
    for (; c <= hi; c += 2) {
        long long r = static_cast<long long>(std::sqrt(static_cast<double>(c)));
        std::size_t k = 0;
        for (;; ++k) {
            if (k == p.size()) {
                ADD_FAILURE() << "no prime of the tests divides " << c;
                return a;
            }
            if (c % p[k] == 0 || r < p[k]) break;
        }
        a.rangs = std::max(a.rangs, static_cast<long>(k) + 1);
        if (c % p[k] != 0) a.premiers.push_back(c);
        if (c > hi - 2) break;  // hi may be 2^63 - 1
    }
    return a;
}

std::string sortie_attendue(const Attendu& a, int compter) {
    std::string s = menu() + " \n " + kInf + " \n  " + kSup + kAff;
    if (compter == 0) {
        s += kEntete;
        for (long long x : a.premiers) s += " " + std::to_string(x) + " , ";
    }
    return s + ligne_compte(static_cast<long>(a.premiers.size())) + menu();
}

std::string reponses(long long lo, long long hi, int compter) {
    return "3 " + std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(compter) + " 0";
}

// One listing in a fresh folder, in both display modes, checked whole.
void verifier(long long lo, long long hi, const Options& o = {}) {
    Attendu a = attendu(lo, hi);
    for (int compter : {0, 1}) {
        SCOPED_TRACE("bounds " + std::to_string(lo) + " " + std::to_string(hi) + ", mode " +
                     std::to_string(compter));
        auto r = lancer(reponses(lo, hi, compter), o);
        EXPECT_EQ(r.sortie, sortie_attendue(a, compter));
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreur, "");
        if (o.liste && a.rangs <= std::stol(*o.compte)) {
            EXPECT_EQ(r.liste, o.liste);
            EXPECT_EQ(r.compte, o.compte);
        } else {
            EXPECT_EQ(r.liste, liste_de(a.rangs));
            EXPECT_EQ(r.compte, std::to_string(a.rangs));
        }
    }
}

}  // namespace

TEST(Intervalle, TableDeBornes) {
    const std::pair<long long, long long> bornes[] = {
        {1, 10}, {1, 1}, {4, 4}, {8, 9}, {2, 2}, {3, 3}, {5, 5}, {9, 9}, {25, 25},
        {1, 2}, {2, 3}, {4, 30}, {10, 50}, {1, 100}, {49, 49}, {1369, 1369},
    };
    for (auto [lo, hi] : bornes) verifier(lo, hi);
    // A few of them spelled out.
    EXPECT_EQ(attendu(1, 10).premiers, (std::vector<long long>{2, 3, 5, 7}));
    EXPECT_EQ(attendu(1, 10).rangs, 2);
    EXPECT_EQ(attendu(25, 25).rangs, 3);    // divided by 5 after 2 and 3
    EXPECT_EQ(attendu(1369, 1369).rangs, 12);  // 37 squared stops at 37
}

TEST(Intervalle, BornesDansLeMauvaisOrdreRedemandees) {
    auto r = lancer("3 10 5 1 20 0 0");
    std::string s = menu() + " \n " + kInf + " \n  " + kSup + kInf + " \n  " + kSup + kAff + kEntete +
                    " 2 ,  3 ,  5 ,  7 ,  11 ,  13 ,  17 ,  19 , " + ligne_compte(8) + menu();
    EXPECT_EQ(r.sortie, s);
    EXPECT_EQ(r.liste, "2 3 5 ");  // 19 and 17 are divided by 5
}

TEST(Intervalle, AuDelaDuCarreDuPlusGrandPremierTenu) {
    // Ten primes on file (up to 29, whose square is 841): the divisors up to
    // 41 are needed, 31 to 41 are computed; the primes listed are not kept.
    Options o;
    o.liste = liste_de(10);
    o.compte = "10";
    EXPECT_EQ(attendu(800, 1400).rangs, 13);
    verifier(800, 1400, o);
    // A table already beyond what a listing needs is left as it is.
    o.liste = liste_de(2000);
    o.compte = "2000";
    verifier(1, 5000, o);
}

TEST(Intervalle, BorneSuperieurePresDe2Puissance63) {
    // 2^63 - 1 is divisible by 7 and 2^63 - 3 by 5: the last candidate is
    // 2^63 - 1 itself and the listing must end there.
    const long long m = 9223372036854775807LL;
    EXPECT_EQ(attendu(m - 2, m).rangs, 4);
    verifier(m - 2, m);
    verifier(m - 1, m);
    verifier(m, m);
}

TEST(Intervalle, LargeIntervalleContreUnCribleIndependant) {
    // Wide enough for the program's sieve; the files must be those that
    // trial division of every candidate would leave.
    verifier(1000000000, 1000200000);
    // Several sieve segments, sieving primes carried from one to the next.
    verifier(2000000000, 2001500000);
    Options o;
    o.liste = liste_de(100);
    o.compte = "100";
    verifier(999000, 1001000, o);
}

TEST(Intervalle, LongueSuiteDeComposes) {
    // The 1131 numbers after the prime 1693182318746371 are composite: every
    // candidate is divided, and the table reaches the largest smallest
    // factor among them (or the prime above a root).
    Attendu a = attendu(1693182318746372, 1693182318747502);
    EXPECT_TRUE(a.premiers.empty());
    auto r = lancer(reponses(1693182318746372, 1693182318747502, 1));
    EXPECT_EQ(r.sortie, sortie_attendue(a, 1));
    EXPECT_EQ(r.compte, std::to_string(a.rangs));
    EXPECT_EQ(r.liste, liste_de(a.rangs));
}

TEST(Intervalle, EffectifsConnus) {
    for (auto [hi, n] : {std::pair<long long, long>{1000000, 78498}, {10000000, 664579}}) {
        auto r = lancer(reponses(1, hi, 1));
        std::string s = menu() + " \n " + kInf + " \n  " + kSup + kAff + ligne_compte(n) + menu();
        EXPECT_EQ(r.sortie, s);
    }
}

TEST(Intervalle, CtrlCArreteUnLongComptage) {
    // Up to 9 * 10^18 the divisors alone reach 3 * 10^9 and the count takes
    // minutes: Ctrl-C ends the listing, the menu comes back, and the files
    // agree with each other.
    Options o;
    o.signal = SIGINT;
    o.quand = [](const std::string&, const std::string& s) { return s.find(kAff) != std::string::npos; };
    auto r = lancer(reponses(1, 9000000000000000000, 1), o);
    EXPECT_EQ(r.sortie, menu() + " \n " + kInf + " \n  " + kSup + kAff + "\n" + menu());
    EXPECT_EQ(r.statut, 1);
    ASSERT_TRUE(r.compte);
    EXPECT_EQ(r.liste, liste_de(std::stol(*r.compte)));
}

TEST(Intervalle, BornesInferieuresDe1A40) {
    // Wide enough for the sieve, the lower bound at each of the small numbers
    // (the patterns' primes 7 to 43 among them) and the upper one at varied
    // remainders modulo 30.
    for (long long lo = 1; lo <= 40; ++lo) verifier(lo, lo + 600 + (lo * 7) % 30);
}

TEST(Intervalle, BoutsARestesQuelconquesModulo30) {
    // Both ends at every remainder modulo 30, at 10^9 and at 10^12.
    for (long long depart : {1000000020LL, 1000000000000LL - 1410})
        for (long long r = 0; r < 30; ++r) verifier(depart + r, depart + 1200 + (29 - r));
}

namespace {

// The primes of [lo, hi] by a plain sieve of a byte per number, and the table
// rank of the listing: a candidate's division never reaches further than
// that of the largest prime c of the range (c has the largest root of
// them), except for the composites above c, divided here one by one.
Attendu attendu_crible(long long lo, long long hi) {
    Attendu a;
    const auto& p = jusqua(static_cast<long>(std::sqrt(static_cast<double>(hi))) + 100);
    std::vector<char> compose(hi - lo + 1, 0);
    for (long q : p) {
        if (1LL * q * q > hi) break;
        for (long long n = std::max(1LL * q * q, (lo + q - 1) / q * q); n <= hi; n += q) compose[n - lo] = 1;
    }
    for (long long n = std::max(lo, 2LL); n <= hi; ++n)
        if (!compose[n - lo]) a.premiers.push_back(n);
    long long c = hi % 2 ? hi : hi - 1;
    for (; c >= std::max(lo, 5LL); c -= 2) {
        long long r = static_cast<long long>(std::sqrt(static_cast<double>(c)));
        std::size_t k = 0;
        while (c % p[k] != 0 && r >= p[k]) ++k;
        a.rangs = std::max(a.rangs, static_cast<long>(k) + 1);
        if (c % p[k] != 0) break;
    }
    return a;
}

}  // namespace

TEST(Intervalle, PlusieursSegmentsContreUnCribleDuTest) {
    // A segment of the program's sieve spans 30 * 2^18 numbers: two whole
    // ones and a part from the bottom, and a range astride two at 10^12,
    // in both display modes, the files as division would leave them.
    for (auto [lo, hi] : {std::pair<long long, long long>{1, 17000000}, {999996000007, 1000004100001}}) {
        Attendu a = attendu_crible(lo, hi);
        for (int compter : {0, 1}) {
            SCOPED_TRACE("bounds " + std::to_string(lo) + " " + std::to_string(hi) + ", mode " +
                         std::to_string(compter));
            auto r = lancer(reponses(lo, hi, compter));
            EXPECT_TRUE(r.sortie == sortie_attendue(a, compter));  // megabytes: no dump
            EXPECT_EQ(r.statut, 1);
            EXPECT_EQ(r.compte, std::to_string(a.rangs));
            EXPECT_TRUE(r.liste == liste_de(a.rangs));
        }
    }
    // The test's own sieve against its division.
    Attendu d = attendu(999999000001, 999999030001), s = attendu_crible(999999000001, 999999030001);
    EXPECT_EQ(d.premiers, s.premiers);
    EXPECT_EQ(d.rangs, s.rangs);
}

TEST(Intervalle, ListeAuPassageDe10Puissance16) {
    // The digits of the primes around 10^16, written in two parts of which
    // the lower one has leading zeros; the divisors reach 10^8.
    verifier(9999999999999501, 10000000000000700);
}
