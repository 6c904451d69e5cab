// The two number theory libraries behind the factorization, seen through
// decimal strings: PARI (factoring, proven primality) and FLINT (sieve).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Whether FLINT is there to call without a load (always where it is linked):
// defined beside FLINT's relays, outside the rooms, as they are.
extern "C" int premiers_flint_chargee(void);

namespace premiers {

// A factorization: each prime factor in decimal with its exponent.
using Decomposition = std::vector<std::pair<std::string, long>>;

// PARI's factorization of n >= 1: its factors are strong pseudoprimes, not
// yet proven prime. With a limit, only trial division up to it is sure to be
// done: the last factor may then be composite. False when PARI gave up (its
// stack, memory).
bool pari_factoriser(const std::string& n, Decomposition& f, unsigned long limite = 0);
// The same, PARI going to its quadratic sieve at once after its trial
// division, without its rho or its first elliptic curves: for a number whose
// small factors other ways look for at the same time, or that has none.
bool pari_cribler(const std::string& n, Decomposition& f);
// Proven primality of n >= 2 (APRCL beyond 64 bits) on this many threads
// (PARI's own; 1: the calling thread alone, which nothing can keep waiting):
// 1 prime, 0 composite, -1 when PARI could not conclude. With moins_un, by
// the complete factorization of n - 1 (Pocklington and Lehmer), which up to
// 80 bits ends within about a millisecond where APRCL may take ten.
int pari_premier(const std::string& n, unsigned long fils = 1, bool moins_un = false);
// Only in a child process about to factor: PARI's stack may grow to this.
void pari_agrandir(std::size_t octets);
// Whether PARI was started in this process (its start costs milliseconds).
bool pari_demarre();

// FLINT where the program loads it when a request first calls it: loaded
// now, on the calling thread (any thread may call it, and a child process
// is not made during a load); the program ends with status 127 when it
// cannot be loaded.
void charger_flint();
// Loaded now when a descriptor or address-space limit is set, before the
// program's files and table take what the library needs.
void charger_flint_sous_limites();

// FLINT's factorization of n >= 1, its quadratic sieve on this many
// threads; the sieve's relation file goes to the current directory.
bool flint_factoriser(const std::string& n, int fils, Decomposition& f);
// Proven primality by FLINT (below 2^64 by a test that is a proof there):
// 1 prime, 0 composite, -1 not concluded.
int flint_premier(const std::string& n);
// A probable-prime test (BPSW): false proves n composite, true does not
// prove it prime.
bool flint_probable(const std::string& n);
// The smallest prime factor of a word v >= 2, v itself when it is prime, by
// FLINT's primality test and factorization (its factors proven prime); v
// itself when v < 2. The one smallest factor of a word in the program.
std::uint64_t flint_plus_petit_facteur(std::uint64_t v);
// A k >= 2 such that n >= 2 is a k-th power (not always the largest), its
// root in racine; 0 when n is no perfect power.
long flint_puissance(const std::string& n, std::string& racine);
// A factor of the composite n found by elliptic curves with smoothness bound
// b1, or "" when none was found. The curves come from a random state of the
// calling thread, seeded with graine at its first call.
std::string flint_ecm(const std::string& n, unsigned long courbes, unsigned long b1, unsigned long graine);

}  // namespace premiers
