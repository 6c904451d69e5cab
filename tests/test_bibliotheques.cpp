// Large requests driven through the program against primesieve's and
// primecount's own answers: wide ranges, bounds at 2^63 - 1, ranks past 10^8.
#include <flint/ulong_extras.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <primecount.hpp>
#include <primesieve.hpp>
#include <set>

#include "commun.h"
#include "listage.h"

using namespace essai;
using namespace essai::intervalle;

namespace {

constexpr long long kMax = 9223372036854775807LL;

const std::string kDialogue = " \n " + kInf + " \n  " + kSup + kAff;

// The rank of the prime p.
long long rang_de(std::uint64_t p) { return static_cast<long long>(primesieve::count_primes(0, p)); }

// The rank the table reaches when the odd candidates of [lo, hi] (lo odd, at
// least 5) are divided: for the largest prime c of the range (FLINT's test,
// proven below 2^64), the first prime above its truncated double root; for
// each composite above c, its smallest factor, found by division (the tests
// keep to ranges where it is small). Below c no candidate goes further.
long long rang_atteint(long long lo, long long hi) {
    long long rang = 2;
    for (long long c = hi % 2 ? hi : hi - 1; c >= lo; c -= 2) {
        if (n_is_prime(static_cast<std::uint64_t>(c))) {
            auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(c)));
            return std::max(rang, rang_de(primesieve::nth_prime(1, r)));
        }
        long long q = 3;
        while (c % q != 0 && q < 100000000) q += 2;
        if (c % q != 0) ADD_FAILURE() << "composite with a large factor: " << c;
        rang = std::max(rang, rang_de(static_cast<std::uint64_t>(q)));
    }
    return rang;
}

// Checks the list file at chemin holds exactly the first n primes, each
// followed by one blank, reading it piece by piece beside primesieve.
void verifier_liste(const std::string& chemin, long long n) {
    std::FILE* f = std::fopen(chemin.c_str(), "rb");
    ASSERT_NE(f, nullptr) << chemin;
    primesieve::iterator it;
    std::string attendu;
    std::vector<char> lu(1 << 20);
    long long faits = 0;
    bool juste = true;
    for (;;) {
        std::size_t m = std::fread(lu.data(), 1, lu.size(), f);
        if (m == 0) break;
        while (attendu.size() < m && faits < n) {
            attendu += std::to_string(it.next_prime());
            attendu += ' ';
            ++faits;
        }
        if (attendu.size() < m || attendu.compare(0, m, lu.data(), m) != 0) {
            juste = false;
            break;
        }
        attendu.erase(0, m);
    }
    std::fclose(f);
    EXPECT_TRUE(juste) << "the list file differs from the first " << n << " primes";
    EXPECT_TRUE(attendu.empty()) << "the list file stops early";
    EXPECT_EQ(faits, n);
}

}  // namespace

TEST(Bibliotheques, EffectifsDeLargesIntervalles) {
    // Counts the program gives through primecount (wide ranges) and through
    // primesieve (narrow ones far up), against pi from primecount.
    struct Cas {
        long long lo, hi;
    };
    const Cas cas[] = {
        {1, 1000000000000LL},
        {100000000007LL, 500000000000LL},
        {99999999999999LL, 100000100000000LL},
        {1000000000000000LL, 1000000100000000LL},
    };
    EXPECT_EQ(primecount::pi(1000000000000LL), 37607912018LL);
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        auto r = lancer("3 " + std::to_string(c.lo) + " " + std::to_string(c.hi) + " 1 0");
        long long n = primecount::pi(c.hi) - primecount::pi(c.lo - 1);
        EXPECT_EQ(r.sortie, menu() + kDialogue + ligne_compte(n) + menu());
        long long lo = std::max(c.lo, 5LL) | 1;
        long long rang = rang_atteint(lo, c.hi);
        EXPECT_EQ(r.compte, std::to_string(rang));
        verifier_liste(r.dossier + "/liste2.txt", rang);
        EXPECT_EQ(r.erreur, "");
        EXPECT_EQ(r.statut, 1);
    }
}

TEST(Bibliotheques, ListeDUnLargeIntervalle) {
    // 3.6 million primes from 10^12 on, in pieces of the range sieved apart
    // and written in order.
    const long long lo = 1000000000000LL, hi = 1000100000000LL;
    auto r = lancer("3 " + std::to_string(lo) + " " + std::to_string(hi) + " 0 0");
    std::vector<std::uint64_t> p;
    primesieve::generate_primes(lo, hi, &p);
    std::string s = menu() + kDialogue + kEntete;
    for (std::uint64_t x : p) s += " " + std::to_string(x) + " , ";
    s += ligne_compte(static_cast<long long>(p.size())) + menu();
    EXPECT_TRUE(r.sortie == s);  // tens of megabytes: no dump
    EXPECT_EQ(r.compte, std::to_string(rang_atteint(lo + 1, hi)));
}

TEST(Bibliotheques, BornesA2Puissance63) {
    // The largest prime of the range is 2^63 - 25: its division takes the
    // table to the first prime above 3037000499, rank 146144319, all of which
    // go to the list file; then the same range counted in the same run.
    const long long lo = 9223372036854775000LL, hi = kMax;
    auto r = lancer("3 " + std::to_string(lo) + " " + std::to_string(hi) + " 0 3 " + std::to_string(lo) +
                    " " + std::to_string(hi) + " 1 0");
    std::vector<std::uint64_t> p;
    primesieve::generate_primes(lo, hi, &p);
    ASSERT_EQ(p.back(), static_cast<std::uint64_t>(kMax - 24));
    std::string liste;
    for (std::uint64_t x : p) liste += " " + std::to_string(x) + " , ";
    const long long n = static_cast<long long>(p.size());
    EXPECT_EQ(r.sortie, menu() + kDialogue + kEntete + liste + ligne_compte(n) + menu() +
                            kDialogue + ligne_compte(n) + menu());
    const long long rang = rang_atteint(lo, hi);
    EXPECT_EQ(rang, rang_de(primesieve::nth_prime(1, 3037000499ULL)));
    EXPECT_EQ(r.compte, std::to_string(rang));
    verifier_liste(r.dossier + "/liste2.txt", rang);
    EXPECT_EQ(r.erreur, "");
}

TEST(Bibliotheques, RangAuDelaDe10Puissance8) {
    // From fresh files: the prime of rank 100000001 and every one before it
    // in the list file, against primesieve.
    auto r = lancer("2 =100000001 0 0");
    const long long p = static_cast<long long>(primesieve::nth_prime(100000001));
    EXPECT_EQ(r.sortie, menu() + bandeau(2, 3) + kInvite2 + eme(100000001, p) + invite(100000001, p) +
                            kSuivants + menu());
    EXPECT_EQ(r.compte, "100000001");
    verifier_liste(r.dossier + "/liste2.txt", 100000001);
}

TEST(Bibliotheques, LongueListeARangsEnMorceaux) {
    // Two long ranked listings, one continuing the other, and one up to a
    // bound: the separators before ranks 101, 201, ... and the entries all
    // along, across the pieces that are formatted apart.
    auto r = lancer("2 1000000 70001 -20000000 0 0");
    std::vector<std::uint64_t> p;
    primesieve::generate_n_primes(1300000, &p);
    auto entrees = [&](long long de, long long a) {
        std::string s;
        for (long long t = de; t <= a; ++t) {
            if ((t - 1) % 100 == 0) s += kSeparateur;
            s += e(t, static_cast<std::int64_t>(p[t - 1]));
        }
        return s;
    };
    const long long b = rang_de(20000000);  // the last prime below the bound
    std::string s = menu() + bandeau(2, 3) + kInvite2 + kDebut + entrees(3, 1000002) +
                    invite(1000002, p[1000001]) + kSuivants + entrees(1000003, 1070003) +
                    invite(1070003, p[1070002]) + kSuivants + entrees(1070004, b) +
                    invite(b + 1, p[b]) + kSuivants + menu();
    EXPECT_TRUE(r.sortie == s);  // tens of megabytes: no dump
    EXPECT_EQ(r.compte, std::to_string(b + 1));
    verifier_liste(r.dossier + "/liste2.txt", b + 1);
}

TEST(Bibliotheques, CtrlCPendantUnComptage) {
    // Up to 10^17 the count runs in a child beside the divisions that extend
    // the table. The child is held still (SIGSTOP) from when it shows until
    // the count file has every divisor, so that Ctrl-C comes in the middle of
    // the count however fast the machine: it stops it (the child killed as
    // it stands), the menu comes back, the divisors kept.
    const long long hi = 100000000000000000LL;
    const std::string rang = std::to_string(rang_atteint(hi - 1001, hi));
    std::set<int> tenus;
    Options o;
    o.signal = SIGINT;
    o.pas_a_pas = true;
    o.quand = [&](const std::string& d, const std::string&) {
        for (int e : enfants_du_programme())
            if (tenus.insert(e).second) arreter(e);
        return !tenus.empty() && lire(d + "/NN2.txt") == rang;
    };
    auto r = lancer("3 1 " + std::to_string(hi) + " 1 0", o);
    int restes = 0;
    for (int e : tenus) {
        auto c = champs_stat("/proc/" + std::to_string(e) + "/stat");
        if (c.empty() || c[0] == "Z") continue;
        ++restes;
        kill(e, SIGKILL);
    }
    EXPECT_FALSE(tenus.empty()) << "the count's child was never seen";
    EXPECT_EQ(restes, 0) << "a child held still outlived the program";
    EXPECT_EQ(r.sortie, menu() + kDialogue + "\n" + menu());
    EXPECT_EQ(r.compte, rang);
    EXPECT_EQ(r.statut, 1);
}
