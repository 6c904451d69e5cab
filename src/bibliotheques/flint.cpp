// FLINT's factorization (quadratic sieve on several threads), proven primality
// test and elliptic curve method for numbers held in decimal; a word's factors.
#include <flint/flint.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/ulong_extras.h>

#include <algorithm>

#include "bibliotheques.h"
#include "lanceur.h"

namespace premiers {

namespace {
std::string texte(const fmpz_t x) {
    char* s = fmpz_get_str(nullptr, 10, x);
    std::string t(s);
    flint_free(s);
    return t;
}

// A FLINT integer for the span of a call, read from decimal or zero.
struct Entier {
    fmpz_t v;
    Entier() { fmpz_init(v); }
    explicit Entier(const std::string& n) : Entier() { fmpz_set_str(v, n.c_str(), 10); }
    ~Entier() { fmpz_clear(v); }
    Entier(const Entier&) = delete;
    Entier& operator=(const Entier&) = delete;
};
}  // namespace

bool flint_factoriser(const std::string& n, int fils, Decomposition& f) {
    fils_des_bibliotheques(kFlint, static_cast<unsigned>(fils));
    Entier m(n);
    fmpz_factor_t d;
    fmpz_factor_init(d);
    fmpz_factor(d, m.v);
    f.clear();
    for (slong q = 0; q < d->num; ++q) f.emplace_back(texte(d->p + q), static_cast<long>(d->exp[q]));
    fmpz_factor_clear(d);
    return true;
}

int flint_premier(const std::string& n) {
    int r = fmpz_is_prime(Entier(n).v);
    return r < 0 ? -1 : r;
}

bool flint_probable(const std::string& n) {
    return fmpz_is_probabprime(Entier(n).v);
}

std::uint64_t flint_plus_petit_facteur(std::uint64_t v) {
    if (v < 4) return v;
    if (v % 2 == 0) return 2;
    // A prime is told at once; most composites have a small factor, found
    // by a few divisions where the factorization would first set itself up.
    if (n_is_prime(v)) return v;
    for (std::uint64_t q = 3; q < 256; q += 2)
        if (v % q == 0) return q;
    n_factor_t f;
    n_factor_init(&f);
    n_factor(&f, v, 1);
    std::uint64_t p = v;
    for (int q = 0; q < f.num; ++q) p = std::min<std::uint64_t>(p, f.p[q]);
    return p;
}

long flint_puissance(const std::string& n, std::string& racine) {
    Entier m(n), r;
    long k = fmpz_is_perfect_power(r.v, m.v);
    if (k > 1) racine = texte(r.v);
    return k;
}

std::string flint_ecm(const std::string& n, unsigned long courbes, unsigned long b1, unsigned long graine) {
    // One random state per thread, seeded at its first curve: the curves
    // are drawn from GMP's generator, which FLINT's own seed leaves as is.
    thread_local struct Etat {
        flint_rand_t s;
        bool pret = false;
        ~Etat() {
            if (pret) flint_randclear(s);
        }
    } etat;
    if (!etat.pret) {
        flint_randinit(etat.s);
        flint_randseed(etat.s, graine, ~graine);
        _flint_rand_init_gmp(etat.s);
        gmp_randseed_ui(etat.s->gmp_state, graine);
        etat.pret = true;
    }
    Entier m(n), x;
    std::string r;
    if (fmpz_factor_ecm(x.v, courbes, b1, 100 * b1, etat.s, m.v) && fmpz_cmp_ui(x.v, 1) > 0 &&
        fmpz_cmp(x.v, m.v) < 0)
        r = texte(x.v);
    return r;
}

}  // namespace premiers
