// Bounds on the prime of a given rank and on the count of primes below a
// number, each formula stated once here with its source.
#pragma once

#include <cmath>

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

}  // namespace premiers::bornes
