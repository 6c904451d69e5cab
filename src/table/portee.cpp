// How far the table's trial division reaches: the highest rank memory allows,
// and the count of primes up to a bound.
#include <primecount.hpp>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bornes.h"
#include "bibliotheques.h"
#include "etat.h"
#include "portee.h"
#include "lanceur.h"
#include "moteur.h"
#include "progres.h"

namespace premiers {

using NTL::ZZ;

std::int64_t rang_possible() {
    // The engine's own work while it extends the table (its blocks on every
    // core, the list file's buffers) takes memory too: measured at about a
    // megabyte on 15 cores, when the table's memory is counted here before
    // the run starts. A checkpoint's thread may start in the midst of the
    // run, once it has lasted a second, its short stack mapped then. A
    // margin of 3 MB, that stack and half a megabyte per core (4 MB and half
    // a megabyte per core), and a 128th of the room, leaves the division
    // room to end; a request that would come closer takes the library's way.
    std::int64_t marge =
        static_cast<std::int64_t>(((3u << 20) + kPileCourte + (512u << 10) * coeurs()) / sizeof(std::int64_t));
    std::int64_t place = place_table();
    place -= place / 128 + marge;
    return static_cast<std::int64_t>(Nprem.size()) - 1 + std::max<std::int64_t>(place, 0);
}

std::int64_t pi_jusqua(const ZZ& x, std::int64_t lim) {
    if (x < 2) return 0;
    if (NTL::NumBits(x) > 62) return lim + 1;
    double d = NTL::conv<double>(x);
    // pi(x) > x / ln x from x = 17 on: a bound far above lim needs no count.
    if (d >= 17 && bornes::pi_min(d) > 1.000001 * static_cast<double>(lim) + 10) return lim + 1;
    // Here x / ln x is at most about lim, the table's reach: pi(x) takes
    // milliseconds on one thread (pi(10^11): about 10 ms). More threads
    // would be OpenMP's, whose refusal by the system ends the program.
    // Every count of the program's own process is made on one thread; those
    // that take longer run in a child with a count of their own.
    fils_des_bibliotheques(kPrimecount, 1);
    std::int64_t n = primecount::pi(NTL::conv<long>(x));
    return n > lim ? lim + 1 : n;
}

}  // namespace premiers
