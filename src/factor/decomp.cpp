// Decomposition of an integer of any size into prime factors by trial division
// with the primes of the table, or by the libraries beyond it (choice 1).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "avis.h"
#include "bornes.h"
#include "entiers.h"
#include "etat.h"
#include "factorisation.h"
#include "moteur.h"
#include "portee.h"
#include "progres.h"
#include "sortie.h"

namespace premiers {

namespace {

// The state of a decomposition between two steps: nf factors recorded in
// slots 1..nf of both arrays, in increasing order, each with an exponent of
// at least 1 (the slot being filled excepted), the prime cofactor (-1, its
// value in S2) last. Checked from slot depuis on.
[[maybe_unused]] bool etat_valide(bool dernier_rempli, int depuis = 1) {
    if (nf < 0 || static_cast<std::int64_t>(Nfact.size()) <= nf || static_cast<std::int64_t>(Nexpo.size()) <= nf)
        return false;
    for (int q = std::max(depuis, 1); q <= nf; ++q) {
        bool cofacteur = Nfact[q] == -1;
        if (cofacteur ? q != nf : Nfact[q] < 2 || (q > 1 && Nfact[q - 1] >= Nfact[q])) return false;
        if (Nexpo[q] < 1 && (q != nf || dernier_rempli)) return false;
    }
    return true;
}

// The factors recorded multiply back to the N asked for.
[[maybe_unused]] bool produit_juste() {
    ZZ p(1);
    for (int q = 1; q <= nf; ++q) p *= power(Nfact[q] == -1 ? S2 : ZZ(Nfact[q]), static_cast<long>(Nexpo[q]));
    return p == S1;
}

// Slot nf of both factor arrays, grown by one zero slot when missing.
void nouveau_facteur(std::int64_t p) {
    // Once the prime cofactor is recorded, no factor follows.
    assert(nf == 0 || Nfact[nf] != -1);
    assert(p == -1 || p >= 2);
    ++nf;
    if (static_cast<std::int64_t>(Nfact.size()) <= nf) Nfact.push_back(0);
    if (static_cast<std::int64_t>(Nexpo.size()) <= nf) Nexpo.push_back(0);
    Nfact[nf] = p;
    Nexpo[nf] = 0;
    assert(etat_valide(false, nf - 1));
}

// The prime of rank k, brought into the table when the division has just run
// past its end (then k = np + 1). Ranks 1 and 2 are always held.
std::int64_t diviseur() {
    assert(k >= 1);
    if (k > 2 && k > np) {
        rang_suivant();
        np = k;
    }
    // Ranks in order: the prime before this one was the last divisor.
    assert(k <= np && Nprem[k] > Nprem[k - 1]);
    progres(Nprem[k]);
    return Nprem[k];
}

// What is left of N, once below 2^64: the same trial division on machine
// words. Invariant at the top of the loop: s is N divided by the factors
// recorded, every prime of rank up to k has been divided out of it, so all
// its prime factors are at least Nprem[k + 1]. S is brought up to date at the
// end only: nothing reads it before.
void diviser_mot(u64 s) {
    while (s != 1) {
        expo = 0;
        ++k;
        u64 p = static_cast<u64>(diviseur());
        f = 0;
        // floor(sqrt(s)) < p exactly when p * p > s: no prime up to the root
        // is left to divide s, so s is prime.
        if (static_cast<u128>(p) * p > s) {
            // Above every factor found: they all were smaller primes.
            assert(nf == 0 || static_cast<u64>(Nfact[nf]) < s);
            nouveau_facteur(-1);
            Nexpo[nf] = 1;
            S2 = NTL::conv<ZZ>(static_cast<unsigned long>(s));
            s = 1;
            break;
        }
        while (s % p == 0) {
            s /= p;
            ++f;
            if (f == 1) nouveau_facteur(static_cast<std::int64_t>(p));
            ++expo;
            Nexpo[nf] = expo;
        }
        assert(s % p != 0);
    }
    S = 1;
    reste = 1;
}

// Trial division of S by the table's primes in rank order, recording each
// factor with its exponent; the last factor may be the prime cofactor S2.
void diviser() {
    bool racine = false;  // rS is SqrRoot(S) for the S of this moment
    while (S != 1) {
        if (NumBits(S) <= 64) {
            diviser_mot(NTL::conv<unsigned long>(S));
            return;
        }
        expo = 0;
        ++k;
        std::int64_t p = diviseur();
        f = 0;
        long rr = rem(S, static_cast<long>(p));
        reste = rr;
        // The root changes only when S does, so it is taken again only then.
        if (!racine) {
            SqrRoot(rS, S);
            racine = true;
        }
        if (rS < p) {
            assert(nf == 0 || S > Nfact[nf]);
            nouveau_facteur(-1);
            Nexpo[nf] = 1;
            S2 = S;
            S = 1;
            reste = 1;
            return;
        }
        while (rr == 0) {
            S /= p;
            racine = false;
            ++f;
            if (f == 1) nouveau_facteur(p);
            ++expo;
            Nexpo[nf] = expo;
            if (NumBits(S) <= 64) break;  // the word loop goes on with this prime
            rr = rem(S, static_cast<long>(p));
        }
        if (rr == 0 && NumBits(S) <= 64) {
            // Finish the powers of p on words, then go on with the next rank.
            u64 s = NTL::conv<unsigned long>(S);
            u64 q = static_cast<u64>(p);
            while (s % q == 0) {
                s /= q;
                ++expo;
                Nexpo[nf] = expo;
            }
            S = NTL::conv<ZZ>(static_cast<unsigned long>(s));
        }
    }
}

void ecrire_resultat() {
    assert(S == 1 && etat_valide(true) && produit_juste());
    sortie << " \n \n \t " << S1;
    if (nf == 1 && Nexpo[1] == 1) {
        sortie << "  est un nombre premier. ";
        return;
    }
    sortie << " =  ";
    for (t = 1; t <= nf; ++t) {
        sortie << "(";
        if (Nfact[t] == -1) sortie << S2;
        else sortie << Nfact[t];
        sortie << ")";
        if (Nexpo[t] != 1) sortie << "^" << Nexpo[t];
        if (t != nf) sortie << " X ";
    }
}

// The same line for a factorization found without the table.
void ecrire_facteurs(const Facteurs& fs) {
    sortie << " \n \n \t " << S1;
    if (fs.size() == 1 && fs[0].e == 1) {
        sortie << "  est un nombre premier. ";
        return;
    }
    sortie << " =  ";
    for (std::size_t q = 0; q < fs.size(); ++q) {
        sortie << "(" << fs[q].p << ")";
        if (fs[q].e != 1) sortie << "^" << fs[q].e;
        if (q + 1 != fs.size()) sortie << " X ";
    }
}

// The rank of the last prime the trial division takes for N = p1^e1 ... pk^ek
// (p1 < ... < pk), or lim + 1 when that is beyond lim. The cofactor left when
// the division comes to a prime q holds only primes of at least q. When
// ek >= 2 it stays above q * q until pk is divided out: the division ends at
// pk. When ek = 1 it is pk alone once p(k-1) is divided out, and is found
// prime at the first q above both p(k-1) and the square root of pk; before
// p(k-1) is out, the cofactor is at least p(k-1) * pk > q * q. N = 1 takes
// no prime.
std::int64_t rang_de_la_division(const Facteurs& fs, std::int64_t lim) {
    assert(std::adjacent_find(fs.begin(), fs.end(), [](const Facteur& a, const Facteur& b) { return a.p >= b.p; }) ==
           fs.end());
    if (fs.empty()) return 0;
    const Facteur& g = fs.back();
    if (g.e >= 2) return pi_jusqua(g.p, lim);
    ZZ x = SqrRoot(g.p);
    if (fs.size() >= 2 && fs[fs.size() - 2].p > x) x = fs[fs.size() - 2].p;
    std::int64_t n = pi_jusqua(x, lim);
    return n >= lim ? lim + 1 : n + 1;
}

// Whether the division surely ends within lim ranks whatever the factors of
// s: it never goes past the first prime above the square root, and
// pi(x) < 1.25506 x / ln x for x > 1 (Rosser and Schoenfeld). Then no
// library is needed to decide, nor started.
bool division_assuree(const ZZ& s, std::int64_t lim) {
    ZZ r = SqrRoot(s);
    if (NumBits(r) > 62) return false;
    double x = NTL::conv<double>(r);
    double pi = x < 17 ? x : bornes::pi_max(x);
    return pi + 2 <= static_cast<double>(lim);
}

}  // namespace

int decomp() {
    sortie << "\n___________________________________________________________________________________________________________";
    sortie << " \n \n \t *****  DECOMPOSITION D'UN ENTIER N EN FACTEURS PREMIERS.  ***** ";
    recalc = 1;
    while (recalc == 1) {
        std::strcpy(message, " \n \n \n \t N ? : ");
        controle(9, message);
        S = valeur0;
        S1 = S;
        k = 0;
        nf = 0;
        i = 1;
        // One engine run per N, closed before the next question: no run
        // holds the list while an answer is awaited.
        demarrer(Position::saut);
        // The factorization comes first, unless the division surely fits:
        // it tells how far the division would take the table, and a
        // division that memory could not hold to its end is not started.
        // The list the division appends to must fit on the disk as well.
        // Where the libraries fail, nothing tells that the division would
        // end: it is not started either, and the request ends on a notice.
        Facteurs fs;
        bool sans_table = false, disque = false, sans_reponse = false;
        if (!division_assuree(S, std::min(rang_possible(), rang_sur_disque()))) {
            if (factoriser(S, fs)) {
                std::int64_t memoire = rang_possible(), lim = std::min(memoire, rang_sur_disque());
                sans_table = rang_de_la_division(fs, lim) > lim;
                disque = sans_table && lim < memoire && rang_de_la_division(fs, memoire) <= memoire;
            } else {
                sans_reponse = true;
            }
        }
        if (sans_reponse) {
            S = 1;
            avis("la division par la table ne peut aboutir avec certitude dans la memoire disponible et "
                 "la factorisation directe n'a pu se faire (" +
                 raison_d_echec() + ") : demande abandonnee, table non etendue.");
        } else if (sans_table) {
            ecrire_facteurs(fs);
            S = 1;
            avis(disque ? "la division par la table ne peut aboutir dans la place du disque ; "
                                     "decomposition trouvee par factorisation directe, table non etendue."
                                   : "la division par la table ne peut aboutir dans la memoire disponible ; "
                                     "decomposition trouvee par factorisation directe, table non etendue.");
        } else {
            progres_debut("diviseur", SqrRoot(S));
            diviser();
            ecrire_resultat();
        }
        cloturer();
        fermer_liste();
        progres_fin_de_demande();
        std::strcpy(message, "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ");
        controle(1, message);
        recalc = valeur2;
    }
    np = npmax;
    Npremnp = Npremmax;
    return 1;
}

}  // namespace premiers
