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

std::string flint_ecm(const std::string& n, unsigned long courbes, unsigned long b1, unsigned long graine) {
    fmpz_t m, x;
    fmpz_init(m);
    fmpz_init(x);
    fmpz_set_str(m, n.c_str(), 10);
    flint_rand_t etat;
    flint_randinit(etat);
    flint_randseed(etat, graine, graine * 2654435761ul + 1);
    std::string r;
    if (fmpz_factor_ecm(x, courbes, b1, 100 * b1, etat, m) && fmpz_cmp_ui(x, 1) > 0 && fmpz_cmp(x, m) < 0)
        r = texte(x);
    flint_randclear(etat);
    fmpz_clear(x);
    fmpz_clear(m);
    return r;
}

}  // namespace premiers
