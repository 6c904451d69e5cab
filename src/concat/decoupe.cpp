// The state of one concatenation analysis and the procedures on it: the digits
// of N, the table of the prime pieces by start position, the split enumeration.
#include "decoupe.h"

#include <cassert>
#include <cstddef>

#include "etat.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

namespace {

// Whether the five tables hold n + 2 entries per dimension at least.
[[maybe_unused]] bool tables_pour(int n) {
    std::size_t t = static_cast<std::size_t>(n) + 2;
    return n >= 0 && a0.size() >= t && r0.size() >= t && i0.size() >= t && j0.size() >= t && l0.size() >= t &&
           l0[0].size() >= t;
}

}  // namespace

int nombre_chiffres() {
    int n = 0;
    while (P1 != 0) {
        ++n;
        P1 /= 10;
    }
    return n;
}

// Every index the procedures below use stays within n0 + 1: at most n0 rows
// (one per start position) plus the closing 0 of r0, at most n0 lengths per
// row plus its closing 0, at most n0 levels on the stack (each covers a digit).
void creer_tables(int n) {
    std::size_t taille = static_cast<std::size_t>(n) + 2;
    a0.assign(taille, 0);
    r0.assign(taille, 0);
    i0.assign(taille, 0);
    j0.assign(taille, 0);
    l0.assign(taille, std::vector<int>(taille, 0));
    assert(tables_pour(n));
}

void liberer_tables() {
    std::vector<int>().swap(a0);
    std::vector<int>().swap(r0);
    std::vector<int>().swap(i0);
    std::vector<int>().swap(j0);
    std::vector<std::vector<int>>().swap(l0);
}

void extraire_chiffres() {
    w1 = 0;
    assert(P2 > 0);
    P1 = P2;
    n0 = nombre_chiffres();
    assert(tables_pour(n0));
    P1 = P2;
    for (i1 = 1; i1 <= n0; ++i1) {
        a2 = static_cast<int>(rem(P1, 10));
        P1 /= 10;
        a0[n0 - i1 + 1] = a2;
    }
    assert(a0[1] != 0);
}

void scanner_pieces() {
    k2 = 0;
    stop = 0;
    r0[1] = 0;
    for (t1 = 1; t1 <= n0 && stop == 0; ++t1) {
        j2 = 0;
        k3 = k2;
        for (u1 = 1; u1 <= n0 - t1 + 1; ++u1) {
            // Rebuilt from its digits: leading zeros vanish from the value,
            // so "03" is tested as 3.
            P1 = 0;
            for (int q = 1; q <= u1; ++q) P1 = P1 * 10 + a0[t1 + q - 1];
            S = P1;
            if (prem() == 1) {
                ++j2;
                if (j2 == 1) {
                    ++k2;
                    // The rows' starts increase, one row per start position.
                    assert(k2 <= t1 && (k2 == 1 || r0[k2 - 1] < t1));
                    r0[k2] = t1;
                }
                // The lengths of a row increase, none running past the
                // last digit.
                assert(j2 <= u1 && (j2 == 1 || l0[k2][j2 - 1] < u1) && t1 + u1 - 1 <= n0);
                l0[k2][j2] = u1;
            }
        }
        if (k2 != k3) l0[k2][j2 + 1] = 0;
        // Every split begins at the leading digit: without a prime piece
        // there, no other position matters.
        if (r0[1] == 0) stop = 1;
    }
    assert(k2 <= n0);
    r0[k2 + 1] = 0;
}

namespace {

// Drops the top level of the stack, giving back the digits its piece covered.
void depiler() {
    assert(k1 >= 1);
    --k1;
    if (k1 > 0) L -= l0[i0[k1 + 1]][j0[k1 + 1]];
}

// Levels whose row holds no longer piece are dropped; the top one left, if
// any, takes the next longer piece of its row. A longer piece never runs past
// the last digit, so L stays at most n0.
void revenir() {
    while (k1 != 0 && l0[i0[k1]][j0[k1] + 1] == 0) depiler();
    if (k1 > 0) {
        L = L - l0[i0[k1]][j0[k1]] + l0[i0[k1]][j0[k1] + 1];
        ++j0[k1];
        assert(L <= n0);
    }
}

void imprimer_split() {
    sortie << " ( ";
    for (int q = 1; q <= k1; ++q) {
        rang = r0[i0[q]];
        lg = l0[i0[q]][j0[q]];
        assert(rang >= 1 && lg >= 1 && rang + lg - 1 <= n0);
        for (i2 = rang; i2 <= rang + lg - 1; ++i2) sortie << static_cast<char>('0' + a0[i2]);
        sortie << " ";
    }
    sortie << ") ";
}

}  // namespace

// Invariant: the pieces on the stack are contiguous from position 1, level k+1
// using the row that starts right after the piece of level k, and L is the
// number of digits they cover. Every split is met once, in increasing
// lexicographic order of its piece lengths, so a prime N (the longest piece of
// row 1) comes last.
void enumerer(bool imprimer, int seuil) {
    stop2 = 0;
    if (r0[1] == 0) {
        k1 = 0;
        return;
    }
    k1 = 1;
    i0[1] = 1;
    j0[1] = 1;
    L = l0[1][1];
    while (k1 != 0 && stop2 == 0) {
        // The invariant at its top: the top piece ends at digit L, right
        // after the piece below it, and the bottom one starts at digit 1.
        assert(k1 >= 1 && k1 <= n0 && L >= 1 && L <= n0);
        assert(r0[i0[k1]] + l0[i0[k1]][j0[k1]] - 1 == L && l0[i0[k1]][j0[k1]] != 0);
        assert(r0[i0[1]] == 1 && (k1 == 1 || i0[k1 - 1] < i0[k1]));
        // A long number may have more splits than can ever be enumerated.
        verifier_signal();
        if (L == n0) {
            ++w1;
            if (imprimer) imprimer_split();
            depiler();
            revenir();
            if (seuil > 0 && w1 >= seuil) stop2 = 1;
        } else {
            i1 = i0[k1] + 1;
            while (r0[i1] != 0 && r0[i1] <= L) ++i1;
            if (r0[i1] == L + 1) {
                ++k1;
                i0[k1] = i1;
                j0[k1] = 1;
                L += l0[i1][1];
            } else {
                revenir();
            }
        }
    }
}

}  // namespace premiers
