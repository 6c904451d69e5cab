// PARI's factorization and proven primality test, for numbers held as
// decimal strings; PARI's errors are caught and it never writes anything.
#include <pari/pari.h>

#include "bibliotheques.h"
#include "crible.h"
#include "lanceur.h"

namespace premiers {

namespace {

void rien_c(char) {}
void rien_s(const char*) {}
void rien() {}
PariOUT silence = {rien_c, rien_s, rien};

// PARI keeps its own stack. Its parallel proofs start threads of their own,
// which under a memory limit may wait forever for one another or fault: it
// works on the calling thread alone unless a call asks for more.
bool fait = false;

void preparer() {
    if (fait) return;
    fait = true;
    // Neither PARI's signal handlers nor its error exits: the program's own
    // stay in place, and every call below catches PARI's errors.
    pari_init_opts(8u << 20, 1u << 18, INIT_DFTm);
    pariOut = &silence;
    pariErr = &silence;
}

// What PARI writes on its error channel, for the sieve's progress.
void suivi_c(char c) { crible_lire_pari(std::string_view(&c, 1)); }
void suivi_s(const char* s) { crible_lire_pari(s); }
PariOUT suivi = {suivi_c, suivi_s, rien};

}  // namespace

void pari_suivre_crible() {
    preparer();
    bool ok = true;
    pari_CATCH(CATCH_ALL) {
        ok = false;
    }
    pari_TRY {
        // From this level on the sieve writes its share of the relations
        // found as each percent is reached: a hundred words a run, no extra
        // work of its own.
        setdebug("mpqs", 4);
    }
    pari_ENDCATCH;
    if (ok) pariErr = &suivi;
}

namespace {

// PARI's factorization: all of it (drapeaux 0), a part (limite), or with
// factorint's flags.
bool factoriser_pari(const std::string& n, Decomposition& f, unsigned long limite, long drapeaux) {
    preparer();
    fils_des_bibliotheques(kPari, 1);
    pari_sp av = avma;
    bool ok = true;
    Decomposition d;
    pari_CATCH(CATCH_ALL) {
        ok = false;
    }
    pari_TRY {
        GEN x = strtoi(n.c_str());
        GEN m = limite ? Z_factor_limit(x, limite) : drapeaux ? factorint(x, drapeaux) : Z_factor(x);
        GEN p = gel(m, 1), e = gel(m, 2);
        for (long q = 1; q < lg(p); ++q) {
            char* s = GENtostr(gel(p, q));
            d.emplace_back(s, itos(gel(e, q)));
            pari_free(s);
        }
    }
    pari_ENDCATCH;
    set_avma(av);
    if (ok) f = std::move(d);
    return ok;
}

}  // namespace

bool pari_factoriser(const std::string& n, Decomposition& f, unsigned long limite) {
    return factoriser_pari(n, f, limite, 0);
}

bool pari_cribler(const std::string& n, Decomposition& f) {
    // factorint's flags: 2, no first curves; 4, neither rho nor SQUFOF. What
    // the sieve leaves (a factor too large for it) still goes to PARI's last
    // curves.
    return factoriser_pari(n, f, 0, 2 | 4);
}

int pari_premier(const std::string& n, unsigned long fils, bool moins_un) {
    preparer();
    fils_des_bibliotheques(kPari, static_cast<unsigned>(fils));
    pari_sp av = avma;
    int r = -1;
    pari_CATCH(CATCH_ALL) {
        r = -1;
    }
    pari_TRY {
        // Flag 1: Pocklington and Lehmer's test, n - 1 factored completely
        // and its prime factors proven in turn.
        r = (moins_un ? !gequal0(gisprime(strtoi(n.c_str()), 1)) : isprime(strtoi(n.c_str()))) ? 1 : 0;
    }
    pari_ENDCATCH;
    set_avma(av);
    return r;
}

bool pari_demarre() { return fait; }

void pari_agrandir(std::size_t octets) {
    preparer();
    fils_des_bibliotheques(kPari, 1);
    pari_CATCH(CATCH_ALL) {}
    pari_TRY {
        paristack_setsize(8u << 20, octets);
    }
    pari_ENDCATCH;
}

}  // namespace premiers
