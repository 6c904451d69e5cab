// Primality test of the integer in S by the primes of the table in rank order,
// bringing in every prime it needs; by the libraries, the table untouched,
// where the table could not reach S or the request's tests (prem.h).
#include "avis.h"
#include "bornes.h"
#include "prem.h"

#include <flint/ulong_extras.h>

#include <string>
#include <unordered_map>

#include "factorisation.h"
#include "verdicts.h"
#include "etat.h"
#include "moteur.h"
#include "portee.h"

namespace premiers {

namespace {

Voie voie = Voie::par_test;
// The verdicts given for the request, by the bytes of the number.
std::unordered_map<std::string, bool> verdicts;

std::string cle(const ZZ& x) {
    std::string c(static_cast<std::size_t>(NumBytes(x)), '\0');
    BytesFromZZ(reinterpret_cast<unsigned char*>(c.data()), x, static_cast<long>(c.size()));
    return c;
}

// Trial division by the table's primes from rank 1, the table growing as the
// divisor's rank passes np. The divisibility test comes first at each rank,
// so that S = p * p is found at p.
void diviser() {
    rS = SqrRoot(S);
    for (;;) {
        ++k;
        if (k > 2 && k > np) {
            rang_suivant();
            np = k;
        }
        if (rem(S, Nprem[k]) == 0) {
            stop3 = 2;
            return;
        }
        if (rS < Nprem[k]) {
            stop3 = 1;
            return;
        }
    }
}

// Whether the division would need more of the table than memory can hold;
// then the verdict is left in stop3. For a prime S the division runs to the
// first prime above its square root, for a composite S to its smallest prime
// factor: the rank of that prime, at least 2 (ranks 1 and 2 are held), must
// fit in the memory the table may take.
bool hors_de_portee() {
    // A factor among the first primes held: the division stops there.
    for (std::int64_t q = 1; q <= np && q <= 1000; ++q)
        if (rem(S, Nprem[q]) == 0) return false;
    std::int64_t lim = rang_possible(), r;
    bool premier = premier_prouve(S);
    if (premier) {
        std::int64_t n = pi_jusqua(SqrRoot(S), lim);
        r = n >= lim ? lim + 1 : n + 1;
    } else {
        ZZ p = plus_petit_facteur(S, bornes::premier_du_rang_max(lim));
        if (p < 0) return false;  // not settled: the division decides
        r = p == 0 ? lim + 1 : pi_jusqua(p, lim);
    }
    if (r <= lim) return false;
    stop3 = premier ? 1 : 2;
    static bool dit = false;
    if (!dit) {
        dit = true;
        avis(
            "nombres hors de portee de la table dans la memoire disponible : leur primalite est "
            "prouvee sans la table, qui n'est pas etendue pour eux.");
    }
    return true;
}

// The verdict on S without the table: the one given for the request, else
// the libraries' own, proven.
int sans_la_table() {
    if (NumBits(S) <= 64) return n_is_prime(NTL::conv<unsigned long>(S)) ? 1 : 0;
    bool p;
    if (!verdict_retenu(S, p)) {
        p = probable_premier(S) && premier_prouve(S);
        retenir_verdict(S, p);
    }
    return p ? 1 : 0;
}

}  // namespace

VoieDesTests::VoieDesTests(Voie nouvelle) : avant_(voie) { voie = nouvelle; }
VoieDesTests::~VoieDesTests() {
    voie = avant_;
    oublier_verdicts();
}
Voie voie_des_tests() { return voie; }

void retenir_verdict(const ZZ& x, bool premier) { verdicts[cle(x)] = premier; }
bool verdict_retenu(const ZZ& x, bool& premier) {
    auto it = verdicts.find(cle(x));
    if (it == verdicts.end()) return false;
    premier = it->second;
    return true;
}
std::size_t verdicts_retenus() { return verdicts.size(); }
void oublier_verdicts() { std::unordered_map<std::string, bool>().swap(verdicts); }

int prem() {
    if (S == 2) return 1;
    if (S == 1 || S == 0) return 0;
    if (voie == Voie::sans_table) return sans_la_table();
    k = 0;
    reste = 1;
    stop3 = 0;
    // When the largest prime held is above the square root of S, every divisor
    // the test may need is held and neither the table nor the files change:
    // the verdict alone is wanted, and for 64-bit S it comes faster this way:
    // FLINT's n_is_prime, exact for every 64-bit n (BPSW, which no composite
    // below 2^64 passes: Feitsma and Galway's list of the base-2
    // pseudoprimes), some three times as fast as a Miller-Rabin test on the
    // first twelve primes.
    ZZ carre;
    carre = Npremmax;
    sqr(carre, carre);
    if (S < carre) {
        if (NumBits(S) <= 64) {
            stop3 = n_is_prime(NTL::conv<unsigned long>(S)) ? 1 : 2;
        } else {
            diviser();
        }
        return stop3 == 1 ? 1 : 0;
    }
    if (voie == Voie::par_test && hors_de_portee()) return stop3 == 1 ? 1 : 0;
    demarrer(Position::relance);
    diviser();
    cloturer();
    fermer_liste();
    return stop3 == 1 ? 1 : 0;
}

}  // namespace premiers
