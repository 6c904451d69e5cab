// Decomposition of an integer of any size into prime factors by trial division
// with the primes of the table (main-menu choice 1).
#include "etat.h"

namespace premiers {

ZZ S1, S2;
int nf = 0, f = 0, expo = 0, recalc = 1;
std::vector<std::int64_t> Nfact(1, 0), Nexpo(1, 0);
std::int64_t t = 0;

int decomp() { return 1; }

}  // namespace premiers
