// FLINT linked as usual (the tests, the benchmarks, the checked build): loaded
// with the program, so that there is nothing left to load when a request needs it.
#include "bibliotheques.h"

namespace premiers {

void charger_flint() {}
void charger_flint_sous_limites() {}

}  // namespace premiers

extern "C" int premiers_flint_chargee(void) { return 1; }
