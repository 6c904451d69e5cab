// The inner pieces the features are built on, tested on their own: work in
// ordered pieces, the table's growable array, the bit set of the pieces' primes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "bibliotheques.h"
#include "crible_pieces.h"
#include "commun.h"
#include "parallele.h"
#include "tableau.h"

using namespace premiers;

namespace {

// Pieces 0 to n - 1, piece k holding k * k + 1 in its slot; consumed pieces
// are checked to come in order, each with its own content.
class Carres : public EnOrdre {
public:
    Carres(std::int64_t n, std::size_t fenetre, std::int64_t arret = -1, std::int64_t panne = -1,
           std::int64_t panne_consommer = -1)
        : n_(n), arret_(arret), panne_(panne), panne_consommer_(panne_consommer), slots_(fenetre) {}
    bool produire(std::int64_t k, std::size_t s) override {
        if (k >= n_) return false;
        if (k == panne_) throw std::runtime_error("panne");
        produits_.fetch_add(1);
        slots_[s] = k * k + 1;
        return true;
    }
    bool consommer(std::int64_t k, std::size_t s) override {
        if (k != suivant_ || slots_[s] != k * k + 1) desordre_ = true;
        ++suivant_;
        if (k == panne_consommer_) throw std::runtime_error("panne");
        return k != arret_;
    }
    std::int64_t consommes() const { return suivant_; }
    bool desordre() const { return desordre_; }

private:
    const std::int64_t n_, arret_, panne_, panne_consommer_;
    std::vector<std::int64_t> slots_;
    std::int64_t suivant_ = 0;
    bool desordre_ = false;
    std::atomic<std::int64_t> produits_{0};
};

}  // namespace

TEST(EnOrdre, ChaquePieceDansLOrdreQuelleQueSoitLaFenetre) {
    for (std::size_t fenetre : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}}) {
        for (std::int64_t n : {0, 1, 3, 1000}) {
            Carres t(n, fenetre);
            en_ordre(t, fenetre);
            EXPECT_EQ(t.consommes(), n) << fenetre << " " << n;
            EXPECT_FALSE(t.desordre()) << fenetre << " " << n;
        }
    }
}

TEST(EnOrdre, LeConsommateurArreteLaSuite) {
    Carres t(100000, 8, 41);
    en_ordre(t, 8);
    EXPECT_EQ(t.consommes(), 42);
    EXPECT_FALSE(t.desordre());
}

// A failure on any thread comes out of en_ordre once the threads are
// stopped; the pieces before it were consumed in order.
TEST(EnOrdre, UnePanneSortDEnOrdre) {
    Carres p(1000, 16, -1, 37);
    EXPECT_THROW(en_ordre(p, 16), std::runtime_error);
    EXPECT_EQ(p.consommes(), 37);
    EXPECT_FALSE(p.desordre());
    Carres c(1000, 16, -1, -1, 500);
    EXPECT_THROW(en_ordre(c, 16), std::runtime_error);
    EXPECT_EQ(c.consommes(), 501);
    EXPECT_FALSE(c.desordre());
}

TEST(Tableau, GranditSansPerdreNiDeplacerCeQuIlTient) {
    Tableau t(3);
    EXPECT_EQ(t.size(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t[r], 0);
    // Past many doublings of its mapping, every value stays in place.
    const std::int64_t n = 3000000;
    for (std::int64_t r = 3; r < n; ++r) t.push_back(r * 7 + 1);
    ASSERT_EQ(t.size(), n);
    bool juste = true;
    for (std::int64_t r = 3; r < n; ++r) juste = juste && t[r] == r * 7 + 1;
    EXPECT_TRUE(juste);
    // Room reserved: growing within it moves nothing, the new slots 0.
    t.reserve(static_cast<std::size_t>(n) + 1000);
    const void* avant = t.adresse();
    t.agrandir(static_cast<std::size_t>(n) + 1000);
    EXPECT_EQ(t.adresse(), avant);
    EXPECT_EQ(t.size(), n + 1000);
    EXPECT_EQ(t[n + 999], 0);
    EXPECT_EQ(t[n - 1], (n - 1) * 7 + 1);
    // Never smaller.
    t.agrandir(10);
    EXPECT_EQ(t.size(), n + 1000);
}

TEST(Tableau, CeQuiNeTientPasEnMemoireEstRefuse) {
    Tableau t(3);
    EXPECT_GT(t.place(), 0);
    EXPECT_THROW(t.reserve(std::size_t{1} << 60), std::bad_alloc);
    // The refusal leaves it as it was.
    EXPECT_EQ(t.size(), 3);
    t.push_back(5);
    EXPECT_EQ(t[3], 5);
}

// Past 2^32 the slots widen to 64 bits: every value already held stays, the
// slots not filled yet stay 0, and the searches and copies read either width.
TEST(Tableau, LesValeursAuDelaDe2Puissance32ElargissentSansRienPerdre) {
    Tableau t(3);
    const std::int64_t n = 300000, base = (std::int64_t{1} << 32) - 1000;
    for (std::int64_t r = 3; r < n; ++r) t.push_back(r * 13);
    EXPECT_EQ(t.largeur(), 4u);
    std::vector<std::int64_t> v = {base, base + 999, base + 1000, base + 5000};
    t.agrandir(static_cast<std::size_t>(n) + 10);
    t.copier(n, v.data(), 2);  // still narrow: both fit
    EXPECT_EQ(t.largeur(), 4u);
    EXPECT_EQ(t.premier_au_dessus(3, n + 1, base), n + 1);
    EXPECT_EQ(t.premier_au_dessus(3, n + 1, (std::int64_t{1} << 40)), n + 2);
    t.tenir(v[3]);
    EXPECT_EQ(t.largeur(), 8u);
    t.copier(n + 2, v.data() + 2, 2);
    bool juste = true;
    for (std::int64_t r = 3; r < n; ++r) juste = juste && t[r] == r * 13;
    EXPECT_TRUE(juste);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(t[n + q], v[q]);
    for (std::int64_t r = n + 4; r < n + 10; ++r) EXPECT_EQ(t[r], 0);
    EXPECT_EQ(t.premier_au_dessus(3, n + 3, base + 999), n + 2);
    EXPECT_EQ(t.premier_au_dessus(3, n + 3, 13 * 1000), 1001);
    t.poser(n + 4, std::int64_t{1} << 50);
    t.push_back((std::int64_t{1} << 50) + 1);
    EXPECT_EQ(t[n + 4], std::int64_t{1} << 50);
    EXPECT_EQ(t[n + 10], (std::int64_t{1} << 50) + 1);
    EXPECT_EQ(t[7], 91);
}

// A widening the address space cannot hold is refused as a growth is, the
// table left narrow with what it held; its reckoned room already kept the
// widening aside. (In this process: a child would read its parent's use.)
TEST(Tableau, UnElargissementSansPlaceEstRefuse) {
    Tableau t(3);
    t.agrandir(std::size_t{1} << 25);  // 128 MiB mapped, not touched
    t.poser(5, 11);
    const std::int64_t avant = t.place();
    long vm = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &vm) != 1) vm = 0;
        std::fclose(f);
    }
    ASSERT_GT(vm, 0);
    struct rlimit garde;
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &garde), 0);
    struct rlimit rl = garde;
    rl.rlim_cur = static_cast<rlim_t>(vm) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (96u << 20);
    if (garde.rlim_cur != RLIM_INFINITY && garde.rlim_cur < rl.rlim_cur) GTEST_SKIP() << "address space limited already";
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
    ::usleep(20000);  // past the few milliseconds a reading of the memory is kept
    const std::int64_t apres = t.place();
    bool refuse = false;
    try {
        t.tenir(std::int64_t{1} << 33);
    } catch (const std::bad_alloc&) {
        refuse = true;
    }
    ::setrlimit(RLIMIT_AS, &garde);
    ::usleep(20000);
    EXPECT_TRUE(refuse);
    EXPECT_LT(apres, avant);
    EXPECT_EQ(apres, static_cast<std::int64_t>(t.non_remplis()));
    EXPECT_EQ(t.largeur(), 4u);
    EXPECT_EQ(t[5], 11);
    EXPECT_EQ(t[6], 0);
}

TEST(CriblePieces, LesBitsSontLesPremiers) {
    const std::uint64_t n = 1u << 22;
    const auto& p = essai::premiers_jusqua(static_cast<long>(n));
    std::vector<char> est(n, 0);
    for (long q : p) est[static_cast<std::size_t>(q)] = 1;
    CriblePieces c(n);
    ASSERT_TRUE(c.couvrir(n, n));
    VueCrible v = c.vue();
    ASSERT_GE(v.fin, std::uint64_t{1} << 20);
    std::uint64_t faux = 0;
    for (std::uint64_t x = 0; x < n; ++x) faux += v.premier(x) != (est[x] != 0);
    EXPECT_EQ(faux, 0u);
    // Beyond the sieve, each number has its own exact test.
    EXPECT_TRUE(v.premier(1000000000039ull));
    EXPECT_FALSE(v.premier(1000000000037ull));
    EXPECT_TRUE(v.premier(18446744073709551557ull));
}

TEST(CriblePieces, UneFenetreLoinDuCrible) {
    const std::uint64_t lo = 1000000000000ull / 128 * 128, hi = lo + 100000;
    std::vector<std::uint64_t> f;
    cribler_fenetre(lo, hi, f);
    VueCrible v;
    v.fenetre = f.data();
    v.lo = lo;
    v.hi = hi;
    std::uint64_t premiers = 0;
    bool juste = true;
    for (std::uint64_t x = lo; x < hi; ++x) {
        bool p = v.premier(x);
        premiers += p;
        juste = juste && p == VueCrible::premier_hors_crible(x);
    }
    EXPECT_TRUE(juste);
    // pi(10^12 + 10^5) - pi(10^12), from the first prime of the window on.
    EXPECT_GT(premiers, 3000u);
    EXPECT_LT(premiers, 4300u);
}

// The smallest factor of a word, as the search and the listing between two
// bounds take it: squares of primes, primes, factors on either side of 2^32.
TEST(FacteurDUnMot, LePlusPetitFacteurPremier) {
    struct Cas {
        std::uint64_t v, p;
    };
    for (Cas c : {Cas{1, 1}, Cas{2, 2}, Cas{4, 2}, Cas{9, 3}, Cas{35, 5}, Cas{1000003ull * 1000033ull, 1000003},
                  Cas{4294967291ull * 4294967279ull, 4294967279ull}, Cas{2305843009213693951ull, 2305843009213693951ull},
                  Cas{3ull * 6148914691236517205ull, 3}, Cas{18446744073709551557ull, 18446744073709551557ull},
                  Cas{251ull * 4294967291ull, 251}, Cas{257ull * 4294967291ull, 257}, Cas{257ull * 263ull, 257},
                  Cas{2ull * 9223372036854775783ull, 2}, Cas{3, 3}})
        EXPECT_EQ(flint_plus_petit_facteur(c.v), c.p) << c.v;
}
