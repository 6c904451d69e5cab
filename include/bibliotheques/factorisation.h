// Complete factorization and proven primality of numbers of any size by the
// libraries, and the smallest factor of a number up to a bound.
#pragma once

#include <NTL/ZZ.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decimal.h"

namespace premiers {

struct Facteur {
    NTL::ZZ p;  // a proven prime
    long e;
};
// Ascending primes, each once.
using Facteurs = std::vector<Facteur>;

// Primality of n >= 2, proven (never a probable-prime test alone). Each call
// ends within a fraction of a second for the numbers the reader accepts.
bool premier_prouve(const NTL::ZZ& n);

// The complete factorization of n >= 1, every factor proven prime. Long work
// runs in a child process: a signal received meanwhile stops it and is acted
// on (Ctrl-C abandons the request). False when the libraries failed (memory).
bool factoriser(const NTL::ZZ& n, Facteurs& f);

// Why the last factoriser that returned false failed, for its notice: the
// signal that ended its child, or memory and processes where none did.
std::string raison_d_echec();

// The smallest prime factor of the composite n when it is at most borne;
// 0 when n has none up to borne. Stopped by a signal like factoriser; -1
// when neither way concluded.
NTL::ZZ plus_petit_facteur(const NTL::ZZ& n, std::int64_t borne);

}  // namespace premiers
