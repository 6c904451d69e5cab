// The primality of many numbers at once, proven, on every core, and the
// probable-prime test that tells most composites from the primes at once.
#pragma once

#include <NTL/ZZ.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace premiers {

// A probable-prime test (BPSW, exact below 2^64): false proves n composite
// (n < 2 included); true does not prove n prime.
bool probable_premier(const NTL::ZZ& n);

// Whether each n[q] (>= 0) is prime, proven, into premier[q] (1 or 0): below
// 2^64 exactly, above by the probable-prime test and, for the numbers it does
// not show composite, a proof. The numbers are shared among the cores, the
// largest proofs on the calling thread; avancer(fait) is called on it as
// they are settled. A signal is acted on within a proof's time (a fraction of
// a second for the numbers the reader accepts), the helpers stopped first.
void verdicts_prouves(const std::vector<NTL::ZZ>& n, std::vector<char>& premier,
                      const std::function<void(std::size_t)>& avancer = {});

// Whether elliptic curves find a factor f of the composite n, or n / f, for
// which accepte holds: up to `courbes` curves of smoothness bound b1 (2000
// finds factors of up to 12 digits in a few curves each), drawn on every
// core, the first success ending the search. Signals are acted on between
// curves, the helpers stopped first.
bool facteur_par_courbes(const NTL::ZZ& n, unsigned courbes, unsigned long b1,
                         const std::function<bool(const NTL::ZZ&)>& accepte);

}  // namespace premiers
