// Primes between two bounds, listed or only counted, without ranks (main-menu
// choice 3).
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "crible30.h"
#include "etat.h"
#include "moteur.h"
#include "progres.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

std::int64_t debu1 = 0, fin1 = 0, S3 = 0, reste1 = 0, rS1 = 0;
int compter = 0, w1 = 0, prem1 = 0;

namespace {

using u64 = std::uint64_t;

// Below this many candidates each one is simply tried by division.
constexpr std::int64_t kSeuilCrible = 256;

// The primes found, counted in 64 bits: a wide range may hold more primes
// than the int w1 can count (pi(10^11) is above 2^31).
std::int64_t effectif = 0;

void trouve(std::int64_t p) {
    ++effectif;
    w1 = static_cast<int>(effectif);  // wraps, without overflow, past 2^31 - 1
    if (compter == 0) sortie << " " << p << " , ";
}

// Writes " ", the digits of p and " , ". The digits below 10^8 come as four
// pairs from a table; those above change only every 10^8 numbers, and are
// kept as text from one prime to the next.
class Ecrivain {
public:
    // At most 24 bytes at o.
    std::size_t ecrire(u64 p, char* o) {
        const u64 h = p / 100000000;
        const unsigned l = static_cast<unsigned>(p % 100000000);
        if (h != haut_) {
            haut_ = h;
            nhaut_ = h != 0 ? static_cast<std::size_t>(chiffres(static_cast<std::int64_t>(h), prefixe_)) : 0;
        }
        o[0] = ' ';
        std::memcpy(o + 1, prefixe_, 12);  // the bytes past the digits are overwritten next
        std::size_t t = 1 + nhaut_;
        char huit[16];  // eight digits; the copy below may read past them
        const unsigned a = l / 10000, b = l % 10000;
        std::memcpy(huit, kPaires + 2 * (a / 100), 2);
        std::memcpy(huit + 2, kPaires + 2 * (a % 100), 2);
        std::memcpy(huit + 4, kPaires + 2 * (b / 100), 2);
        std::memcpy(huit + 6, kPaires + 2 * (b % 100), 2);
        std::size_t z = 0;  // leading zeros, dropped when nothing stands before
        if (nhaut_ == 0)
            z = l >= 10000000 ? 0 : l >= 1000000 ? 1 : l >= 100000 ? 2 : l >= 10000 ? 3 : l >= 1000 ? 4
              : l >= 100 ? 5 : l >= 10 ? 6 : 7;
        std::memcpy(o + t, huit + z, 8);
        t += 8 - z;
        std::memcpy(o + t, " , ", 3);
        return t + 3;
    }

private:
    static constexpr char kPaires[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    u64 haut_ = ~u64{0};
    char prefixe_[20] = {};  // the digits of haut_, at most 11 of them
    std::size_t nhaut_ = 0;
};

// The primes of a sieved segment, each written as " ", its digits and " , ",
// gathered in a buffer of their own before they go to the output.
void ecrire_segment(const intervalle::Crible30& crible, Ecrivain& ecrit) {
    char tampon[1 << 14];
    std::size_t t = 0;
    std::int64_t n = 0;
    const u64 base = crible.base();
    const std::size_t nm = (crible.octets() + 7) / 8;
    for (std::size_t w = 0; w < nm; ++w) {
        for (u64 x = crible.mot(w); x != 0; x &= x - 1) {
            unsigned b = static_cast<unsigned>(__builtin_ctzll(x));
            if (t > sizeof tampon - 32) {
                sortie << std::string_view(tampon, t);
                t = 0;
            }
            t += ecrit.ecrire(base + 30 * (8 * w + b / 8) + intervalle::kReste[b % 8], tampon + t);
            ++n;
        }
    }
    sortie << std::string_view(tampon, t);
    effectif += n;
}

// Trial division of the odd candidate c >= 5 by the table's primes in rank
// order, the table growing by one rank whenever the division runs past its
// end. At each rank divisibility is tried before the root bound, so a prime
// candidate is divided by every prime up to the first one above its truncated
// root, and a double root one too low cannot let a square pass as prime.
void essayer(std::int64_t c) {
    S3 = c;
    k = 1;
    i = 1;
    stop3 = 0;
    rS1 = static_cast<std::int64_t>(std::sqrt(static_cast<double>(S3)));
    for (;;) {
        reste1 = S3 % Nprem[k];
        if (reste1 == 0) {
            stop3 = 2;
            return;
        }
        if (rS1 < Nprem[k]) {
            stop3 = 1;
            return;
        }
        ++k;
        if (k > 2 && k > np) rang_suivant();
    }
}

// What follows every candidate: the engine's close out, the table counters
// back in line.
void apres_candidat() {
    cloturer();
    np = npmax;
    Npremnp = Npremmax;
    prem1 = stop3 == 1 ? 1 : 0;
}

// Every candidate from debu1 to dernier by division, in increasing order.
void par_division(std::int64_t dernier) {
    for (;;) {
        verifier_signal();
        progres(debu1);
        essayer(debu1);
        apres_candidat();
        if (prem1 == 1) trouve(debu1);
        // dernier may be 2^63 - 1: stop before a step that would pass it.
        if (debu1 >= dernier) break;
        debu1 += 2;
    }
}

// Many candidates: the table must end exactly where division of each one
// would leave it. The candidates above the largest prime c of the range are
// composite, and c itself, divided, takes the table to the first prime above
// its truncated root; every smaller candidate stops at a prime of no higher
// rank, as its root is no larger. So the top candidates are divided, from the
// last one down to c, and the rest is sifted with the primes then held,
// which reach the square root of c.
void par_crible(std::int64_t dernier) {
    std::int64_t premier_c = debu1;
    std::int64_t c = dernier;
    std::int64_t haut = -1;  // the largest prime of the range, once found
    for (;;) {
        verifier_signal();
        essayer(c);
        apres_candidat();
        if (prem1 == 1) {
            haut = c;
            break;
        }
        if (c == premier_c) break;
        c -= 2;
    }
    if (haut < 0) {
        debu1 = dernier;  // every candidate was composite
        return;
    }

    // The odd numbers below haut: those of them that 3 or 5 divide are
    // composite, but for 5 itself; the rest are sifted on the wheel.
    if (haut > premier_c) {
        const u64 lo = static_cast<u64>(premier_c);
        // The sieve's arrays come on top of the table; where memory cannot
        // hold them, trial division gives the same listing without them.
        std::unique_ptr<intervalle::Crible30> tient;
        bool encore = false;
        try {
            tient = std::make_unique<intervalle::Crible30>(lo, static_cast<u64>(haut) - 2);
            encore = tient->suivant();
        } catch (const std::bad_alloc&) {
            tient.reset();
            debu1 = premier_c;
            par_division(haut - 2);
            debu1 = haut;
            trouve(haut);
            debu1 = dernier;
            return;
        }
        intervalle::Crible30& crible = *tient;
        bool cinq = lo == 5;
        Ecrivain ecrit;
        for (; encore; encore = crible.suivant()) {
            verifier_signal();
            // Sifting leaves the table as it is: the close out after each of
            // this segment's candidates finds the same state, so one stands
            // for all.
            const u64 d = crible.dernier();  // odd, the segment's last candidate
            progres(static_cast<std::int64_t>(d));
            debu1 = static_cast<std::int64_t>(d);
            bool p = d % 3 != 0 && d % 5 != 0 && crible.premier(d);
            stop3 = p ? 1 : 2;
            apres_candidat();
            if (cinq) trouve(5);
            cinq = false;
            if (compter == 0) ecrire_segment(crible, ecrit);
            else effectif += crible.effectif();
            w1 = static_cast<int>(effectif);  // wraps, without overflow, past 2^31 - 1
        }
    }
    // haut and the composites above it were tried and closed out already.
    debu1 = haut;
    trouve(haut);
    debu1 = dernier;
}

}  // namespace

int liste() {
    sortie << " \n ";
    do {
        std::strcpy(message, "\n \t Limite inferieure ? : ");
        controle(11, message);
        debu1 = valeur;
        sortie << " \n  ";
        std::strcpy(message, "\n \t Limite superieure ? : ");
        controle(11, message);
        fin1 = valeur;
    } while (fin1 < debu1);
    std::strcpy(message, "\n \n \t Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ");
    controle(1, message);
    compter = valeur2;
    if (compter == 0) sortie << " \n \n \t  Entre ces limites, les nombres premiers sont : ";
    w1 = 0;
    effectif = 0;
    // 2 and 3 are settled here; 1 is passed over.
    while (debu1 <= 3 && debu1 <= fin1) {
        if (debu1 == 2 || debu1 == 3) trouve(debu1);
        ++debu1;
    }
    if (debu1 > 3 && debu1 % 2 == 0) ++debu1;  // debu1 <= 2^63 - 2 here
    demarrer(Position::saut);
    progres_debut("candidat", fin1);
    if (debu1 > 3 && debu1 <= fin1) {
        // The last odd candidate, reached from debu1 in steps of 2.
        std::int64_t dernier = debu1 + (fin1 - debu1) / 2 * 2;
        if ((dernier - debu1) / 2 + 1 <= kSeuilCrible) par_division(dernier);
        else par_crible(dernier);
    }
    sortie << " \n \n \t  Il y a  " << effectif << "  nombres premiers entre ces limites. \n \n \n ";
    fermer_liste();
    return 1;
}

}  // namespace premiers
