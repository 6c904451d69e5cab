// The decision between the table and the libraries for a concatenation
// request, from the pieces its tests meet, and the library verdicts on them.
#include "avis.h"
#include "bornes.h"
#include "entiers.h"
#include "voie.h"

#include <flint/ulong_extras.h>
#include <unistd.h>

#include <primecount.hpp>
#include <primesieve.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <vector>

#include "bibliotheques.h"
#include "factorisation.h"
#include "verdicts.h"
#include "etat.h"
#include "lanceur.h"
#include "moteur.h"
#include "portee.h"
#include "progres.h"
#include "signaux.h"

namespace premiers {

namespace {


// The highest rank the list file can reach on the disk, when it is lower
// than lim: the engine's measure, within the room the engine lets the list
// take, from the entries the count file says, read as every run reads it.
// No list, or no knowledge of the disk: no bound.
std::int64_t rang_disque(std::int64_t lim) {
    if (::access(kListe, F_OK) != 0) return lim;
    const std::int64_t p = place_disque();
    if (p == std::numeric_limits<std::int64_t>::max()) return lim;
    const bool en_run = run_ouvert();
    lire_compte();
    const std::int64_t tenus = std::max(npmax, NN);
    // No run follows the read here: the list and the lock are let go.
    if (!en_run) terminer_run();
    return std::min(rang_dans_la_place(tenus, p), lim);
}

// How far the table can reach: P, the prime of rank lim, lim being the
// highest rank the memory left lets the table hold and the disk its list.
// A test of x divides by the primes up to the first one above the root of x
// when x is prime, up to its smallest factor when x is composite; below
// P * P both lie at or below P, so such a test ends within reach whatever x. At or above it, a prime x
// needs more than lim ranks, and a composite one exactly when its smallest
// factor is above P. P itself is counted only when a number falls between
// the bounds of P that need no count:
//   lim (ln lim + ln ln lim - 1) < P < lim (ln lim + ln ln lim)  (Dusart, Rosser).
class Portee {
public:
    Portee() : lim_(std::max<std::int64_t>(rang_disque(rang_possible()), 2)) {
        double l = static_cast<double>(lim_);
        bas_ = static_cast<std::int64_t>(std::max(2.0, std::floor(bornes::rang_vers_premier_min(l))));
        haut_ = std::max(bornes::premier_du_rang_max(lim_), bas_);
        bas2_ = NTL::conv<ZZ>(static_cast<long>(bas_));
        sqr(bas2_, bas2_);
        haut2_ = NTL::conv<ZZ>(static_cast<long>(haut_));
        sqr(haut2_, haut2_);
    }
    // Whether the test of x ends within reach whatever x.
    bool dedans(const ZZ& x) {
        if (x < bas2_) return true;
        if (x >= haut2_) return false;
        return x < seuil();
    }
    // Whether a table brought to the prime f fits.
    bool facteur_dedans(const ZZ& f) {
        if (f <= bas_) return true;
        if (f > haut_) return false;
        return f <= p();
    }
    // A bound at or above P.
    std::int64_t haut() const { return haut_; }

private:
    std::int64_t p() {
        if (p_ == 0) {
            // A few milliseconds on one thread (the prime of rank 2.5 * 10^9:
            // 6 ms, no quicker on 15): OpenMP's threads, whose refusal by the
            // system ends the program, are not asked for.
            fils_des_bibliotheques(kPrimecount, 1);
            p_ = primecount::nth_prime(lim_);
        }
        return p_;
    }
    const ZZ& seuil() {
        if (IsZero(seuil_)) {
            seuil_ = NTL::conv<ZZ>(static_cast<long>(p()));
            sqr(seuil_, seuil_);
        }
        return seuil_;
    }
    std::int64_t lim_;
    std::int64_t bas_, haut_, p_ = 0;
    ZZ bas2_, haut2_, seuil_;
};

// The primes below 2^12.
const std::vector<long>& petits_premiers() {
    static const std::vector<long> p = [] {
        std::vector<long> v;
        for (long n = 2; n < 4096; ++n)
            if (n_is_prime(static_cast<u64>(n))) v.push_back(n);
        return v;
    }();
    return p;
}

// The primes from 2^12 to 2^16, which divide some of the composites kept
// aside: a division by each (a tenth of a millisecond at 70 digits) spares
// the curves or PARI those.
const std::vector<long>& premiers_moyens() {
    static const std::vector<long> p = [] {
        std::vector<long> v;
        primesieve::generate_primes(4096L, 65536L, &v);
        return v;
    }();
    return p;
}

// How many curves of bound 1000 (GMP-ECM's, sigma 2 + k for curve k) miss
// a prime factor at most h, 2^16 < h < 10^12, with a chance of about 10^-4.
// Each curve finds a given factor p with a chance of about 1/m(p), the mean
// count of curves it takes, which grows with p: the largest factors, near h,
// are the hardest, and N curves miss one with a chance of (1 - 1/m(h))^N.
// m measured at H = 10^9, 10^9.5, ..., 10^12 (500 trials each, p a random
// prime of [0.9 H, H] times a random prime, 68 digits in all; the counts'
// tail is geometric up to six times the mean): 2.74, 3.36, 4.28, 5.96, 7.51,
// 9.62, 13.48; between, log m is taken linear in log H, and below 10^9 as at
// 10^9. A tenth more covers the means' error (some 5 % at 500 trials).
// For P of 6 10^10 that is 64 curves, for P near 10^12, 132.
unsigned courbes_mille(std::int64_t h) {
    static constexpr double moyenne[] = {2.74, 3.36, 4.28, 5.96, 7.51, 9.62, 13.48};
    const double l = std::clamp((std::log10(static_cast<double>(h)) - 9) * 2, 0.0, 6.0);
    const int i = std::min(static_cast<int>(l), 5);
    const double m = 1.1 * moyenne[i] * std::pow(moyenne[i + 1] / moyenne[i], l - i);
    return static_cast<unsigned>(std::ceil(std::log(1e4) / -std::log1p(-1 / m)));
}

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
// cheaply as it can, whether the test of x could not end within reach.
// Composites whose smallest factor is not at hand are kept aside for
// au_dela_des_douteux, which searches for it only if no piece settled the
// matter first.
class Decision {
public:
    bool hors(const ZZ& x) {
        verifier_signal();
        if (x < 4 || portee.dedans(x)) return false;
        // Met before: a prime beyond reach would have settled it, a
        // composite is aside already if it needs to be.
        bool vu;
        if (verdict_retenu(x, vu)) return vu;
        if (NumBits(x) <= 64) {
            u64 v = NTL::conv<unsigned long>(x);
            if (n_is_prime(v)) return true;
            u64 pf = flint_plus_petit_facteur(v);
            return !portee.facteur_dedans(NTL::conv<ZZ>(static_cast<unsigned long>(pf)));
        }
        // Most composites have a small factor.
        for (long q : petits_premiers())
            if (rem(x, q) == 0) return !portee.facteur_dedans(NTL::conv<ZZ>(q));
        bool p = probable_premier(x) && premier_prouve(x);
        retenir_verdict(x, p);
        if (p) return true;
        douteux_.push_back(x);
        return false;
    }

    // Whether one of the composites kept aside, none of whose factors is
    // below 2^12, has its smallest factor above P: then its test could not
    // end within reach. Up to 150 bits PARI factors it completely within a
    // tenth of a second (after a few curves, which most often find a factor
    // at most P sooner than PARI starts). Above, a factor at most P is sought by GMP-ECM's
    // curves, the first one found ending the search: while P has at most 12
    // digits (memories up to some 300 GB), with a bound of 1000, as many
    // curves as miss a factor of P's size with a chance of about 10^-4
    // (courbes_mille); with a bound of 2000, a factor of 14 digits in 19.2
    // curves on average (106 at most in 100 trials on numbers of 68 digits),
    // so 380 curves miss one with a chance of about 10^-8.
    // FLINT's curves need a quarter fewer but take two to three times as
    // long (2 to 3 ms against 5 to 9 at 68 digits).
    // A division by every prime up to P would settle it for sure, but takes
    // seconds for a number beyond reach (7 s at P = 4.9 10^10 on 15 cores
    // for 100 digits), the usual case here; and a factor missed would only
    // answer by the libraries a request the table could have served: the
    // same output, the files not extended, the notice given.
    bool au_dela_des_douteux() {
        const bool douze = portee.haut() < 1000000000000LL;
        const unsigned long b1 = douze ? 1000 : 2000;
        const unsigned courbes = douze ? courbes_mille(portee.haut()) : 380;
        for (const ZZ& x : douteux_) {
            verifier_signal();
            long q = 0;
            for (long m : premiers_moyens())
                if (rem(x, m) == 0) {
                    q = m;
                    break;
                }
            if (q != 0) {
                if (!portee.facteur_dedans(NTL::conv<ZZ>(q))) return true;
                continue;
            }
            auto dedans_f = [this](const ZZ& f) { return f > 1 && portee.facteur_dedans(f); };
            // Up to 150 bits, while PARI is not started, a few curves first:
            // a factor they find at most P settles it as surely, without
            // PARI's start (some 2 ms); where they find none, PARI's complete
            // factorization.
            if (NumBits(x) <= 150 && !pari_demarre() && facteur_par_courbes(x, 4, b1, dedans_f)) continue;
            Decomposition d;
            if (NumBits(x) <= 150 && pari_factoriser(texte(x), d) && !d.empty()) {
                ZZ f = nombre(d[0].first);
                for (const auto& e : d) f = std::min(f, nombre(e.first));
                if (!portee.facteur_dedans(f)) return true;
                continue;
            }
            bool dedans = facteur_par_courbes(x, courbes, b1, dedans_f);
            if (!dedans) return true;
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

void avis_portee() {
    avis(
        "morceaux hors de portee de la table dans la memoire et sur le disque disponibles : leur "
        "primalite est prouvee sans la table, qui n'est pas etendue pour cette demande.");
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
    if (mesure) {
        progres(static_cast<std::int64_t>(decale));
        avancer = [decale](std::size_t f) { progres(static_cast<std::int64_t>(decale + f)); };
    }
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
    avis_portee();
    // The verdicts of the scan's pieces: those from the leading digit, then,
    // when one of them is prime, all the others.
    progres_debut("morceau", static_cast<std::int64_t>(n0) * (n0 + 1) / 2);
    std::vector<ZZ> pieces;
    ZZ piece;
    for (int u = 1; u <= n0; ++u) {
        piece = piece * 10 + a0[u];
        pieces.push_back(piece);
    }
    donner(pieces, true);
    bool premier1 = false;
    for (const ZZ& x : pieces) premier1 = premier1 || verdict(x);
    if (!premier1) return Voie::sans_table;
    std::vector<ZZ> autres;
    for (int depuis = 2; depuis <= n0; ++depuis) {
        piece = 0;
        for (int u = depuis; u <= n0; ++u) {
            piece = piece * 10 + a0[u];
            autres.push_back(piece);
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
    avis_portee();
    return Voie::sans_table;
}

void verdicts_des_nombres(const ZZ& de, const ZZ& b) {
    // Verdicts of earlier numbers serve the later ones where their pieces
    // are the same (the leading digits change slowly); past a bound they are
    // forgotten, the memory they take staying small.
    if (verdicts_retenus() > (1u << 17)) oublier_verdicts();
    std::vector<ZZ> premiers_tests;
    std::vector<std::vector<int>> ch;
    for (ZZ x = de; x <= b; x += 1) {
        ch.push_back(chiffres(x));
        if (choix0 == 3) {
            premiers_tests.push_back(x);
        } else {
            ZZ piece;
            for (int c : ch.back()) {
                piece = piece * 10 + c;
                premiers_tests.push_back(piece);
            }
        }
    }
    donner(premiers_tests);
    // The numbers whose scan goes on: with choice 3 the primes, with choice
    // 2 those with a prime piece at their leading digit.
    std::vector<ZZ> suite;
    std::size_t q = 0;
    for (ZZ x = de; x <= b; x += 1, ++q) {
        const std::vector<int>& d = ch[q];
        const int n = static_cast<int>(d.size());
        bool va = false;
        ZZ piece;
        if (choix0 == 3) {
            va = verdict(x);
        } else {
            for (int u = 0; u < n && !va; ++u) {
                piece = piece * 10 + d[u];
                va = verdict(piece);
            }
        }
        if (!va) continue;
        for (int depuis = choix0 == 3 ? 0 : 1; depuis < n; ++depuis) {
            piece = 0;
            for (int u = depuis; u < n; ++u) {
                piece = piece * 10 + d[u];
                suite.push_back(piece);
            }
        }
    }
    donner(suite);
}

}  // namespace premiers
