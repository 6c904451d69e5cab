// How far the table's trial division reaches: the highest rank memory allows,
// the count of primes up to a bound, and a bound on the prime of a rank.
#pragma once

#include <NTL/ZZ.h>

#include <cstdint>

namespace premiers {

// The highest rank the table can reach within the memory the process may
// still take: a request needing more is the one the engine would abandon.
std::int64_t rang_possible();
// The number of primes up to x when that is at most lim, else lim + 1.
std::int64_t pi_jusqua(const NTL::ZZ& x, std::int64_t lim);
// An upper bound of the prime of rank r (r >= 1).
std::int64_t borne_du_rang(std::int64_t r);

}  // namespace premiers
