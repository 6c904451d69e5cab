// The program-wide state, with its values at start-up, grouped as its header
// groups it by the subsystem that owns it.
#include "etat.h"

namespace premiers {

// Console shell: program loop, menu and the input reader.
int choix = 0;
char message[200];
char entree[200];
int valeur2 = 0;
std::int64_t valeur = 0;
ZZ valeur0;
int voir = 0, un = 0;
int refaire = 0, l = 0, l1 = 0, a = 0, a1 = 0;
std::int64_t valtest1 = 0;
ZZ valtest2;

// Prime table: the primes by rank, their two files and the engine.
Tableau Nprem(3);
std::int64_t np = 0, npmax = 0, Npremmax = 0, Npremnp = 0, NN = 0, pos = 0, i = 0, j = 0;

// Ranked listing.
std::int64_t K = 0, np0 = 0, np1 = 0;
int fois = 0;

// Consultation.
int choix2 = 0, db = 0;
std::int64_t r1 = 0, r = 0, maj1 = 0, maj = 0, dif = 0, doub = 0, v = 0;

// Primality test.
ZZ S, reste, rS;
std::int64_t k = 0;
int stop3 = 0;

// Factorization.
ZZ S1, S2;
int nf = 0, f = 0, expo = 0, recalc = 1;
std::vector<std::int64_t> Nfact(1, 0), Nexpo(1, 0);
std::int64_t t = 0;

// Interval listing.
std::int64_t debu1 = 0, fin1 = 0, S3 = 0, reste1 = 0, rS1 = 0;
int compter = 0, prem1 = 0;
std::int64_t w1 = 0;

// Concatenation analysis.
int re = 0, choix0 = 0;
ZZ P1, P2, debu, fin;
int n0 = 0, k1 = 0, k2 = 0, L = 0, stop2 = 0;
std::int64_t w2 = 0;
int t1 = 0, u1 = 0, j2 = 0, k3 = 0, stop = 0, i1 = 0, a2 = 0, i2 = 0, rang = 0, lg = 0;
std::vector<int> a0, r0, i0, j0;
std::vector<std::vector<int>> l0;

}  // namespace premiers
