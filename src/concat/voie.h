// Which way a concatenation request takes, decided once before any of its
// tests: by the table where all of them end within memory, else by the libraries.
#pragma once

#include <NTL/ZZ.h>

#include "prem.h"

namespace premiers {

// The splits of one number (its digits in a0[1..n0], N in P2). In the
// library way the verdicts of every piece its scan tests are given to prem
// ahead, found on every core, and the notice is written.
Voie voie_du_nombre();

// The search of debu..fin (choix0 2 or 3); the notice is written in the
// library way.
Voie voie_de_la_recherche();

// In the library way, the verdicts of the numbers a..b of the search and of
// the pieces their scans test, given to prem ahead, found on every core.
void verdicts_des_nombres(const NTL::ZZ& a, const NTL::ZZ& b);

}  // namespace premiers
