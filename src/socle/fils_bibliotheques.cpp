// The thread counts of the libraries, all set at once by whoever starts a
// computation in one of them.
#include <flint/flint.h>
#include <pari/pari.h>

#include <primecount.hpp>
#include <primesieve.hpp>

#include "lanceur.h"

namespace premiers {

void fils_des_bibliotheques(unsigned quelles, unsigned fils) {
    if (fils < 1) fils = 1;
    if (quelles & kPrimesieve) primesieve::set_num_threads(static_cast<int>(fils));
    if (quelles & kPrimecount) primecount::set_num_threads(static_cast<int>(fils));
    if (quelles & kFlint) flint_set_num_threads(static_cast<int>(fils));
    if (quelles & kPari) pari_mt_nbthreads = fils;
}

}  // namespace premiers
