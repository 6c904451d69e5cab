// Bounds on the prime of a given rank and on the count of primes below a
// number, each formula stated once here with its source.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace premiers::bornes {

// The prime of rank n is below n (ln n + ln ln n) for n >= 6
// (Rosser, 1941; Rosser and Schoenfeld, 1962).
inline double rang_vers_premier_max(double n) { return n * (std::log(n) + std::log(std::log(n))); }

// The prime of rank n is above n (ln n + ln ln n - 1) for n >= 2 (Dusart, 1999).
inline double rang_vers_premier_min(double n) { return n * (std::log(n) + std::log(std::log(n)) - 1); }

// pi(x) < 1.25506 x / ln x for x > 1 (Rosser and Schoenfeld, 1962).
inline double pi_max(double x) { return 1.25506 * x / std::log(x); }

// pi(x) > x / ln x for x >= 17 (Rosser and Schoenfeld, 1962).
inline double pi_min(double x) { return x / std::log(x); }

// The bound on the prime of rank r >= 1 as an integer, for whoever stops a
// search or a sieve there: 13 below rank 6 (the prime of rank 6), above it the
// bound of rang_vers_premier_max, whose slack (some n / ln n) dwarfs the
// rounding of a double; the largest signed 64-bit value past 9.2 * 10^18.
inline std::int64_t premier_du_rang_max(std::int64_t r) {
    if (r < 6) return 13;
    double b = rang_vers_premier_max(static_cast<double>(r)) + 1;
    return b >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(b);
}

}  // namespace premiers::bornes
