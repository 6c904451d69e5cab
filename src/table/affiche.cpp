// Consultation of the primes held: by rank, below a bound, ranges by rank or
// by value, and runs of consecutive primes with a fixed difference.
#include "etat.h"

namespace premiers {

int choix2 = 0, db = 0;
std::int64_t r1 = 0, r = 0, maj1 = 0, maj = 0, dif = 0, doub = 0, v = 0;

int affiche() { return 1; }

}  // namespace premiers
