// The decision between the table and the libraries for a concatenation
// request, from the pieces its tests meet, and the library verdicts on them.
#include "voie.h"

#include <flint/ulong_extras.h>
#include <primecount.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "../factor/bibliotheques.h"
#include "../factor/factorisation.h"
#include "../factor/verdicts.h"
#include "etat.h"
#include "progres.h"
#include "signaux.h"

namespace premiers {

namespace {

using u64 = unsigned long long;

// How far the table can reach: P, the prime of rank lim, lim being the
// highest rank the memory left lets the table hold. A test of x divides by
// the primes up to the first one above the root of x when x is prime, up to
// its smallest factor when x is composite; below P * P both lie at or below
// P, so such a test ends within memory whatever x. At or above it, a prime x
// needs more than lim ranks, and a composite one exactly when its smallest
// factor is above P.
class Portee {
public:
    Portee() : lim_(std::max<std::int64_t>(rang_possible(), 2)) {
        // p_n > n ln n (Rosser): below the square of that bound, no count of
        // primes is needed to know a test within reach.
        double l = static_cast<double>(lim_);
        bas_ = NTL::conv<ZZ>(std::floor(l * std::log(l)));
        sqr(bas_, bas_);
    }
    bool dedans(const ZZ& x) {
        if (x < bas_) return true;
        return x < seuil();
    }
    std::int64_t p() {
        seuil();
        return p_;
    }

private:
    const ZZ& seuil() {
        if (p_ == 0) {
            primecount::set_num_threads(fils_possibles(32ull << 20));
            p_ = primecount::nth_prime(lim_);
            seuil_ = NTL::conv<ZZ>(static_cast<long>(p_));
            sqr(seuil_, seuil_);
        }
        return seuil_;
    }
    std::int64_t lim_;
    std::int64_t p_ = 0;
    ZZ bas_, seuil_;
};

// The exact verdict on x >= 0: given before, or found now and kept.
bool verdict(const ZZ& x) {
    if (x < 2) return false;
    if (NumBits(x) <= 64) return n_is_prime(NTL::conv<unsigned long>(x)) != 0;
    bool p;
    if (verdict_retenu(x, p)) return p;
    p = probable_premier(x) && premier_prouve(x);
    retenir_verdict(x, p);
    return p;
}

// The pieces a request's tests meet, one after another: hors(x) tells, as
// cheaply as it can, whether the test of x could not end within memory.
// Composites whose smallest factor is not at hand are kept aside for
// au_dela_des_douteux, which searches for it only if no piece settled the
// matter first.
class Decision {
public:
    bool hors(const ZZ& x) {
        verifier_signal();
        if (x < 4 || portee.dedans(x)) return false;
        if (NumBits(x) <= 64) {
            u64 v = NTL::conv<unsigned long>(x);
            if (n_is_prime(v)) return true;
            n_factor_t f;
            n_factor_init(&f);
            n_factor(&f, v, 1);
            u64 pf = f.p[0];
            for (int q = 1; q < f.num; ++q) pf = std::min<u64>(pf, f.p[q]);
            return pf > static_cast<u64>(portee.p());
        }
        // A factor among the first primes held: below P.
        for (std::int64_t r = 1; r <= npmax && r <= 1000; ++r)
            if (rem(x, Nprem[r]) == 0) return false;
        bool p = probable_premier(x) && premier_prouve(x);
        retenir_verdict(x, p);
        if (p) return true;
        douteux_.push_back(x);
        return false;
    }

    // The smallest factors of the composites kept aside, each searched up to
    // P at most: by division by the primes up to P against a complete
    // factorization, whichever ends first. Beyond P no factor matters, so
    // the search never goes further than the table could. Where neither way
    // concludes, the table's way decides, as a test alone would.
    bool au_dela_des_douteux() {
        for (const ZZ& x : douteux_) {
            verifier_signal();
            ZZ f = plus_petit_facteur(x, portee.p());
            if (f == 0) return true;
        }
        return false;
    }

    // The scan of one number's pieces, its digits d[0..n): from the leading
    // digit, then, where one of those is prime, from every other digit.
    bool hors_du_nombre(const std::vector<int>& d) {
        const int n = static_cast<int>(d.size());
        ZZ v;
        std::vector<ZZ> tete;
        for (int u = 0; u < n; ++u) {
            v = v * 10 + d[u];
            if (hors(v)) return true;
            tete.push_back(v);
        }
        bool premier1 = false;
        for (const ZZ& x : tete)
            if (verdict(x)) {
                premier1 = true;
                break;
            }
        if (!premier1) return false;
        for (int t = 1; t < n; ++t) {
            v = 0;
            for (int u = t; u < n; ++u) {
                v = v * 10 + d[u];
                if (hors(v)) return true;
            }
        }
        return false;
    }

    Portee portee;

private:
    std::vector<ZZ> douteux_;
};

std::vector<int> chiffres(const ZZ& x) {
    std::vector<int> d;
    for (ZZ y = x; y != 0; y /= 10) d.push_back(static_cast<int>(rem(y, 10)));
    std::reverse(d.begin(), d.end());
    return d;
}

void avis() {
    avis_hors_table(
        "morceaux hors de portee de la table dans la memoire disponible : leur primalite est "
        "prouvee sans la table, qui n'est pas etendue pour cette demande.");
}

// The verdicts of the numbers of x not yet held, each once, given to prem.
// With mesure, the progress line counts them from decale on.
void donner(const std::vector<ZZ>& x, bool mesure = false, std::size_t decale = 0) {
    std::vector<ZZ> neufs;
    for (const ZZ& v : x) {
        bool p;
        if (NumBits(v) > 64 && !verdict_retenu(v, p)) neufs.push_back(v);
    }
    std::sort(neufs.begin(), neufs.end(), [](const ZZ& a, const ZZ& b) { return a < b; });
    neufs.erase(std::unique(neufs.begin(), neufs.end()), neufs.end());
    std::vector<char> p;
    std::function<void(std::size_t)> avancer;
    if (mesure) avancer = [decale](std::size_t f) { progres(static_cast<std::int64_t>(decale + f)); };
    verdicts_prouves(neufs, p, avancer);
    for (std::size_t q = 0; q < neufs.size(); ++q) retenir_verdict(neufs[q], p[q] != 0);
}

}  // namespace

Voie voie_du_nombre() {
    oublier_verdicts();
    Decision d;
    if (d.portee.dedans(P2)) return Voie::par_table;
    std::vector<int> c(a0.begin() + 1, a0.begin() + 1 + n0);
    if (!d.hors_du_nombre(c) && !d.au_dela_des_douteux()) return Voie::par_table;
    avis();
    // The verdicts of the scan's pieces: those from the leading digit, then,
    // when one of them is prime, all the others.
    progres_debut("morceau", static_cast<std::int64_t>(n0) * (n0 + 1) / 2);
    std::vector<ZZ> pieces;
    ZZ v;
    for (int u = 1; u <= n0; ++u) {
        v = v * 10 + a0[u];
        pieces.push_back(v);
    }
    donner(pieces, true);
    bool premier1 = false;
    for (const ZZ& x : pieces) premier1 = premier1 || verdict(x);
    if (!premier1) return Voie::sans_table;
    std::vector<ZZ> autres;
    for (int t = 2; t <= n0; ++t) {
        v = 0;
        for (int u = t; u <= n0; ++u) {
            v = v * 10 + a0[u];
            autres.push_back(v);
        }
    }
    donner(autres, true, pieces.size());
    return Voie::sans_table;
}

Voie voie_de_la_recherche() {
    oublier_verdicts();
    Decision d;
    if (d.portee.dedans(fin)) return Voie::par_table;
    // Every number of the search is a piece its own scan tests (choice 2)
    // or tested before it (choice 3): a prime among the numbers beyond reach
    // settles it, and one lies within a prime gap below fin.
    // The numbers below P * P are within reach: bas, the first one of the
    // search at or above it, by halving the distance to fin.
    ZZ bas = debu, b = fin;
    while (bas < b) {
        ZZ m = (bas + b) / 2;
        if (d.portee.dedans(m)) bas = m + 1;
        else b = m;
    }
    bool hors = false;
    for (ZZ x = fin; x >= bas && !hors; x -= 1) hors = d.hors(x);
    // No prime there: the other pieces of those numbers, with choice 2.
    if (!hors && choix0 == 2)
        for (ZZ x = fin; x >= bas && !hors; x -= 1) hors = d.hors_du_nombre(chiffres(x));
    if (!hors) hors = d.au_dela_des_douteux();
    if (!hors) return Voie::par_table;
    avis();
    return Voie::sans_table;
}

void verdicts_des_nombres(const ZZ& a, const ZZ& b) {
    // Verdicts of earlier numbers serve the later ones where their pieces
    // are the same (the leading digits change slowly); past a bound they are
    // forgotten, the memory they take staying small.
    if (verdicts_retenus() > (1u << 20)) oublier_verdicts();
    std::vector<ZZ> premiers_tests;
    std::vector<std::vector<int>> ch;
    for (ZZ x = a; x <= b; x += 1) {
        ch.push_back(chiffres(x));
        if (choix0 == 3) {
            premiers_tests.push_back(x);
        } else {
            ZZ v;
            for (int c : ch.back()) {
                v = v * 10 + c;
                premiers_tests.push_back(v);
            }
        }
    }
    donner(premiers_tests);
    // The numbers whose scan goes on: with choice 3 the primes, with choice
    // 2 those with a prime piece at their leading digit.
    std::vector<ZZ> suite;
    std::size_t q = 0;
    for (ZZ x = a; x <= b; x += 1, ++q) {
        const std::vector<int>& d = ch[q];
        const int n = static_cast<int>(d.size());
        bool va = false;
        ZZ v;
        if (choix0 == 3) {
            va = verdict(x);
        } else {
            for (int u = 0; u < n && !va; ++u) {
                v = v * 10 + d[u];
                va = verdict(v);
            }
        }
        if (!va) continue;
        for (int t = choix0 == 3 ? 0 : 1; t < n; ++t) {
            v = 0;
            for (int u = t; u < n; ++u) {
                v = v * 10 + d[u];
                suite.push_back(v);
            }
        }
    }
    donner(suite);
}

}  // namespace premiers
