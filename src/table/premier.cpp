// Ranked listing dialogue (main-menu choice 2): the next K primes, the prime
// of a rank, the primes up to a bound, and the consultation behind "*".
#include "etat.h"

namespace premiers {

std::int64_t K = 0, np0 = 0, np1 = 0;
int fois = 0;

int premier() { return 1; }

}  // namespace premiers
