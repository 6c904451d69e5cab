// The state of one concatenation analysis: the digits of N, the table of the
// prime pieces by start position and the stack of the split enumeration.
#include "etat.h"

namespace premiers {

ZZ P1, P2, debu, fin;
int n0 = 0, k1 = 0, k2 = 0, L = 0, w2 = 0, stop2 = 0;
int t1 = 0, u1 = 0, j2 = 0, k3 = 0, stop = 0, i1 = 0, a2 = 0, i2 = 0, rang = 0, lg = 0;
std::vector<int> a0, r0, i0, j0;
std::vector<std::vector<int>> l0;

int concatN() { return 1; }
int Nconcat() { return 1; }

}  // namespace premiers
