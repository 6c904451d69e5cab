// Primes between two bounds, listed or only counted, without ranks (main-menu
// choice 3).
#include <flint/ulong_extras.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <primecount.hpp>
#include <primesieve.hpp>
#include <string_view>
#include <system_error>
#include <vector>

#include "bibliotheques.h"
#include "entiers.h"
#include "etat.h"
#include "lanceur.h"
#include "moteur.h"
#include "progres.h"
#include "parallele.h"
#include "refus.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

namespace {


// Below this many candidates each one is simply tried by division.
constexpr std::int64_t kSeuilCrible = 256;

// The primes found (pi(10^11) is above 2^31: 64 bits).
std::int64_t effectif = 0;

void trouve(std::int64_t p) {
    ++effectif;
    w1 = effectif;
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

// Where the trial division of the odd candidate c >= 5 by the table's primes
// in rank order stops. At each rank divisibility is tried before the root
// bound, so the division stops at the smallest prime factor q of c or at the
// first prime P above the truncated double root rS of c, whichever comes
// first, and calls c prime when it stops at P without P dividing c. A
// primality test and a factorization find q, and a sieve P, without the
// divisions themselves: near 2^63 a prime candidate would take 146 million.
struct Arret {
    std::int64_t premier;  // the prime it stops at
    bool verdict;          // true when c is called prime
};

std::int64_t racine_vue = -1, premier_vu = 0;  // the last root and its P

std::int64_t premier_au_dessus(std::int64_t x) {
    if (x == racine_vue) return premier_vu;
    std::int64_t p;
    if (Nprem[npmax] > x) {
        // The table holds it: the first of its primes above x.
        p = Nprem[Nprem.premier_au_dessus(1, npmax, x)];
    } else {
        primesieve::iterator it(static_cast<u64>(x) + 1, static_cast<u64>(x) + 4096);
        p = static_cast<std::int64_t>(it.next_prime());
    }
    racine_vue = x;
    premier_vu = p;
    return p;
}

Arret arret(std::int64_t c, std::int64_t rs) {
    std::int64_t q = static_cast<std::int64_t>(flint_plus_petit_facteur(static_cast<u64>(c)));
    std::int64_t p = premier_au_dessus(rs);
    if (q <= p) return {q, false};
    return {p, true};
}

// The trial division of a candidate, with its effect on the table: every
// rank up to that of the prime it stops at is brought in, as the division
// asks for the next rank each time it runs past the table's end.
void essayer(std::int64_t c) {
    S3 = c;
    k = 1;
    i = 1;
    stop3 = 0;
    rS1 = static_cast<std::int64_t>(std::sqrt(static_cast<double>(S3)));
    Arret a = arret(c, rS1);
    if (Nprem[npmax] < a.premier) rangs_au_dela(a.premier - 1);
    reste1 = S3 % a.premier;
    stop3 = a.verdict ? 1 : 2;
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

// ---------------------------------------------------------------------------
// Counting by the libraries. A count may take minutes (pi near 2^63, or a
// sieve far up), and neither library can be stopped half-way: it runs in a
// child process, which Ctrl-C kills.

// primecount's pi costs about x^(2/3) whatever the width, a sieve the width
// plus a start-up that grows with the square root of the upper end.
bool par_pi(u64 lo, u64 hi) {
    double largeur = static_cast<double>(hi - lo) + 1;
    return largeur > std::cbrt(static_cast<double>(hi) * static_cast<double>(hi)) / 4;
}

// The count of [lo, hi] on this many threads of the libraries.
std::int64_t compter_ici(u64 lo, u64 hi, int fils) {
    fils_des_bibliotheques(kPrimecount | kPrimesieve, static_cast<unsigned>(fils));
    if (par_pi(lo, hi))
        return primecount::pi(static_cast<std::int64_t>(hi)) - primecount::pi(static_cast<std::int64_t>(lo) - 1);
    try {
        return static_cast<std::int64_t>(primesieve::count_primes(lo, hi));
    } catch (const std::system_error&) {
        // No thread to be had (an address-space limit): on this one alone.
        if (fils == 1) throw;
        return compter_ici(lo, hi, 1);
    }
}

// The count of [lo, hi] in a child process, started at once and waited for
// later, so that the divisions that extend the table run beside it. The
// child is killed when the request stops first (Ctrl-C, memory).
class Decompte {
public:
    void lancer(u64 lo, u64 hi) {
        lo_ = lo;
        hi_ = hi;
        lance_ = true;
        enfant_.lancer(travail(false), false, true);
    }
    bool lance() const { return lance_; }
    u64 lo() const { return lo_; }
    u64 hi() const { return hi_; }

    // The count. When the child could not give it (memory, threads), a child
    // counts again on one thread, which neither library fails to have; here
    // only where no child can be had at all.
    std::int64_t resultat() {
        std::int64_t x = -1;
        if (enfant_.actif() && lire(x)) return x;
        if (enfant_.lancer(travail(true), false, true) && lire(x)) return x;
        return compter_ici(lo_, hi_, 1);
    }

private:
    std::function<void()> travail(bool seul) {
        // Each thread with its stack and sieve, within the memory left.
        const int fils = seul ? 1 : static_cast<int>(fils_ideaux(coeurs(), 32ull << 20));
        return [lo = lo_, hi = hi_, fils] {
            std::int64_t x = compter_ici(lo, hi, fils);
            publier(std::string(reinterpret_cast<const char*>(&x), sizeof x));
        };
    }
    bool lire(std::int64_t& x) {
        std::string t;
        if (!enfant_.attendre(t, "comptage") || t.size() != sizeof x) return false;
        std::memcpy(&x, t.data(), sizeof x);
        return x >= 0;
    }
    Enfant enfant_;
    bool lance_ = false;
    u64 lo_ = 0, hi_ = 0;
};

// ---------------------------------------------------------------------------
// Listing: the primes of the range cut into pieces of a bounded number of
// primes, each piece sieved and written out as text on a core of its own,
// the texts handed to the output in order.
class Listage : public EnOrdre {
public:
    Listage(u64 lo, u64 hi, std::size_t fenetre) : lo_(lo), hi_(hi), pieces_(fenetre) {
        // About 2^17 primes a piece: the texts in flight stay within a few
        // tens of megabytes whatever the width.
        double l = std::log(static_cast<double>(hi) + 16);
        pas_ = std::max<u64>(1 << 20, static_cast<u64>(l * 131072));
    }
    bool produire(std::int64_t k, std::size_t s) override {
        u64 a, b;
        if (!bornes(k, a, b)) return false;
        Piece& p = pieces_[s];
        p.texte.clear();
        p.n = 0;
        p.fin = b;
        Ecrivain ecrit;
        primesieve::iterator it(a, b);
        std::size_t t = 0;
        for (;;) {
            it.generate_next_primes();
            bool fini = false;
            if (p.texte.size() < t + it.size_ * 24 + 64) p.texte.resize(t + it.size_ * 24 + 64);
            char* o = p.texte.data();
            for (std::size_t e = 0; e < it.size_; ++e) {
                u64 x = it.primes_[e];
                if (x > b) {
                    fini = true;
                    break;
                }
                t += ecrit.ecrire(x, o + t);
                ++p.n;
            }
            if (fini || it.primes_[it.size_ - 1] >= b) break;
        }
        p.texte.resize(t);
        return true;
    }
    bool consommer(std::int64_t, std::size_t s) override {
        verifier_signal();
        Piece& p = pieces_[s];
        sortie << std::string_view(p.texte.data(), p.texte.size());
        effectif += p.n;
        w1 = effectif;
        fait_ = p.fin;
        progres(static_cast<std::int64_t>(fait_));
        return true;
    }
    // The upper end of the pieces written out, lo - 1 before the first.
    u64 fait() const { return fait_; }

private:
    bool bornes(std::int64_t k, u64& a, u64& b) const {
        u64 uk = static_cast<u64>(k);
        if (uk > (hi_ - lo_) / pas_) return false;
        a = lo_ + uk * pas_;
        b = hi_ - a < pas_ ? hi_ : a + pas_ - 1;
        return true;
    }
    struct Piece {
        std::vector<char> texte;
        std::int64_t n = 0;
        u64 fin = 0;
    };
    u64 lo_, hi_, pas_;
    std::vector<Piece> pieces_;
    u64 fait_ = lo_ - 1;
};

// The primes of [lo, hi] (odd lo >= 5) written out or counted. Where memory
// runs short the rest of the range is divided instead, from where the
// output stands.
void cribler_reste(std::int64_t lo, std::int64_t hi, Decompte& decompte) {
    const u64 ulo = static_cast<u64>(lo), uhi = static_cast<u64>(hi);
    u64 fait = ulo - 1;
    try {
        if (compter == 1) {
            if (!decompte.lance() || decompte.lo() != ulo || decompte.hi() != uhi) decompte.lancer(ulo, uhi);
            effectif += decompte.resultat();
            w1 = effectif;
            return;
        }
        // A piece in flight is some 2^17 primes of at most 24 bytes of text:
        // 3 MiB; two per core, within a sixteenth of the memory left.
        std::size_t fenetre = fenetre_pour(3 << 20);
        Listage l(ulo, uhi, fenetre);
        try {
            en_ordre(l, fenetre);
        } catch (const std::bad_alloc&) {
            fait = l.fait();
            throw;
        }
        return;
    } catch (const std::bad_alloc&) {
    }
    // fait + 1 is even or the first candidate: the candidates go on from
    // the next odd number.
    std::int64_t d = static_cast<std::int64_t>(fait + 1);
    if (d % 2 == 0) ++d;
    if (d > hi) return;
    debu1 = d;
    par_division(hi);
}

// Many candidates: the table must end exactly where division of each one
// would leave it. The candidates above the largest prime c of the range are
// composite, and c itself, divided, takes the table to the first prime above
// its truncated root; every smaller candidate stops at a prime of no higher
// rank, as its root is no larger. So the top candidates are divided, from the
// last one down to c, and the rest is sieved, which leaves the table as it
// is: the close out after each of them would find the state that c's left.
void par_crible(std::int64_t dernier) {
    std::int64_t premier_c = debu1;
    // Counting only: the largest prime of the range is known beforehand, so
    // the count of the rest starts now, beside the divisions below.
    Decompte decompte;
    if (compter == 1) {
        std::int64_t h = dernier;
        while (h > premier_c && !n_is_prime(static_cast<u64>(h))) h -= 2;
        if (h > premier_c) decompte.lancer(static_cast<u64>(premier_c), static_cast<u64>(h) - 2);
    }
    std::int64_t c = dernier;
    std::int64_t haut = -1;  // the largest prime of the range, once found
    for (;;) {
        verifier_signal();
        progres(c);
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
    if (haut > premier_c) cribler_reste(premier_c, haut - 2, decompte);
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
        if (fin1 < debu1) expliquer_refus("limite superieure d'au moins " + std::to_string(debu1) + " attendue");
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
    progres_debut("candidat", fin1, debu1);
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
