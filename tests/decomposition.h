// The texts of the decomposition (main-menu choice 1) as the program writes
// them, and the answers that drive it through a list of N.
#pragma once

#include <NTL/ZZ.h>

#include <sstream>
#include <string>
#include <vector>

#include "commun.h"

namespace essai {

inline const std::string kBandeau =
    "\n" + std::string(107, '_') + " \n \n \t *****  DECOMPOSITION D'UN ENTIER N EN FACTEURS PREMIERS.  ***** ";
inline const std::string kN = " \n \n \n \t N ? : ";
inline const std::string kEncore = "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ";

// A big integer in decimal, as a result line writes it.
inline std::string dec(const NTL::ZZ& x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

// A prime of d digits, the first after a point drawn from NTL's generator,
// seeded with graine at the first call in this test program: the same
// primes, in the same order of calls, at every run of it.
inline NTL::ZZ premier_de(long d, long graine) {
    static bool seme = false;
    if (!seme) {
        NTL::SetSeed(NTL::ZZ(graine));
        seme = true;
    }
    NTL::ZZ bas = NTL::power(NTL::ZZ(10), d - 1);
    return NTL::NextPrime(bas + NTL::RandomBnd(9 * bas));
}

// The whole output of one run: choice 1, then each N with its result line.
inline std::string attendu(const std::vector<std::string>& resultats) {
    std::string s = menu() + kBandeau;
    for (const auto& r : resultats) s += kN + " \n \n \t " + r + kEncore;
    return s + menu();
}

// Choice 1, each N (with a yes to the next one between them), then no and
// the end of the program.
inline std::string reponses(const std::vector<std::string>& ns) {
    std::string s = "1";
    for (std::size_t q = 0; q < ns.size(); ++q) s += (q ? " 1 " : " ") + ns[q];
    return s + " 0 0";
}

}  // namespace essai
