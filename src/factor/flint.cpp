// FLINT's factorization (quadratic sieve on several threads), proven
// primality test and elliptic curve method, for numbers held as decimal strings.
#include <flint/flint.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>

#include "bibliotheques.h"

namespace premiers {

namespace {
std::string texte(const fmpz_t x) {
    char* s = fmpz_get_str(nullptr, 10, x);
    std::string t(s);
    flint_free(s);
    return t;
}
}  // namespace

bool flint_factoriser(const std::string& n, int fils, Decomposition& f) {
    flint_set_num_threads(fils);
    fmpz_t m;
    fmpz_init(m);
    fmpz_set_str(m, n.c_str(), 10);
    fmpz_factor_t d;
    fmpz_factor_init(d);
    fmpz_factor(d, m);
    f.clear();
    for (slong q = 0; q < d->num; ++q) f.emplace_back(texte(d->p + q), static_cast<long>(d->exp[q]));
    fmpz_factor_clear(d);
    fmpz_clear(m);
    return true;
}

int flint_premier(const std::string& n) {
    fmpz_t m;
    fmpz_init(m);
    fmpz_set_str(m, n.c_str(), 10);
    int r = fmpz_is_prime(m);
    fmpz_clear(m);
    return r < 0 ? -1 : r;
}

bool flint_probable(const std::string& n) {
    fmpz_t m;
    fmpz_init(m);
    fmpz_set_str(m, n.c_str(), 10);
    bool r = fmpz_is_probabprime(m);
    fmpz_clear(m);
    return r;
}

long flint_puissance(const std::string& n, std::string& racine) {
    fmpz_t m, r;
    fmpz_init(m);
    fmpz_init(r);
    fmpz_set_str(m, n.c_str(), 10);
    long k = fmpz_is_perfect_power(r, m);
    if (k > 1) racine = texte(r);
    fmpz_clear(r);
    fmpz_clear(m);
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
    fmpz_t m, x;
    fmpz_init(m);
    fmpz_init(x);
    fmpz_set_str(m, n.c_str(), 10);
    std::string r;
    if (fmpz_factor_ecm(x, courbes, b1, 100 * b1, etat.s, m) && fmpz_cmp_ui(x, 1) > 0 && fmpz_cmp(x, m) < 0)
        r = texte(x);
    fmpz_clear(x);
    fmpz_clear(m);
    return r;
}

}  // namespace premiers
