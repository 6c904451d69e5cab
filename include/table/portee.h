// How far the table's trial division reaches: the highest rank memory allows,
// and the count of primes up to a bound.
#pragma once

#include <NTL/ZZ.h>

#include <cstdint>

namespace premiers {

// The highest rank the table can reach within the memory the process may
// still take: a request needing more is the one the engine would abandon.
std::int64_t rang_possible();
// The number of primes up to x when that is at most lim, else lim + 1.
std::int64_t pi_jusqua(const NTL::ZZ& x, std::int64_t lim);

}  // namespace premiers
