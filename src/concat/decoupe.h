// The procedures shared by the splits of one number and the search between
// two bounds: the digits of N, the scan of its prime pieces, the enumeration.
#pragma once

namespace premiers {

// The number of decimal digits of the positive value in P1 (P1 ends at 0).
int nombre_chiffres();
// Gives the five tables n + 2 entries per dimension, n being the largest digit
// count they will serve.
void creer_tables(int n);
// Releases the five tables.
void liberer_tables();
// n0 and the digits a0[1..n0] of P2, leading digit first; w1 = 0. The tables
// must already hold n0 + 2 entries.
void extraire_chiffres();
// Fills the start table r0 and the length table l0 with every prime piece,
// stopping after position 1 when no piece starting there is prime.
void scanner_pieces();
// Depth-first enumeration of the splits, shorter pieces first; w1 counts them.
// With imprimer each split is written as it is found. With seuil > 0 the
// enumeration stops (stop2 = 1) once w1 reaches seuil.
void enumerer(bool imprimer, int seuil);

}  // namespace premiers
