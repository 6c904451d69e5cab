// Primes between two bounds, listed or only counted, without ranks (main-menu
// choice 3).
#include "etat.h"

namespace premiers {

std::int64_t debu1 = 0, fin1 = 0, S3 = 0, reste1 = 0, rS1 = 0;
int compter = 0, w1 = 0, prem1 = 0;

int liste() { return 1; }

}  // namespace premiers
