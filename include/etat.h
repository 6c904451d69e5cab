// Program-wide state and the routines' declarations, grouped by the subsystem
// that owns them; a routine reads another subsystem's state only by these names.
#pragma once

#include <NTL/ZZ.h>

#include <cstdint>
#include <vector>

#include "tableau.h"

namespace premiers {

using NTL::ZZ;

// ---------------------------------------------------------------------------
// Console shell: program loop, menu and the input reader.
extern int choix;            // main-menu choice; 10 selects nothing
extern char message[200];    // prompt buffer handed to controle
extern char entree[200];     // last answer word read (mode 7: without its "=")
extern int valeur2;          // result of the menu modes 1, 6, 8, 10
extern std::int64_t valeur;  // result of modes 4, 11 and 7
extern ZZ valeur0;           // result of mode 9
extern int voir;             // 1 when mode 7 accepted "*"
extern int un;               // 1 once a mode 7 answer began with "="; never cleared here
// Working state of the reader.
extern int refaire, l, l1, a, a1;
extern std::int64_t valtest1;
extern ZZ valtest2;

int controle(int cas, char* chaine);
int valtest(char caract1);
void explications();
void menu();
void boucle();

// ---------------------------------------------------------------------------
// Prime table: the primes by rank, their two files and the engine.
extern Tableau Nprem;          // Nprem[r] is the prime of rank r; Nprem[0] = 0
extern std::int64_t np;        // primes held (highest rank held)
extern std::int64_t npmax;     // highest rank ever held in this run
extern std::int64_t Npremmax;  // prime of rank npmax
extern std::int64_t Npremnp;   // prime found by the last compute step
extern std::int64_t NN;        // count last read from the count file
extern std::int64_t pos;       // byte offset of the next unread prime of the list file
extern std::int64_t i, j;      // compute step: candidate index and divisor rank
// Ranked listing.
extern std::int64_t K, np0, np1;
extern int fois;
// Consultation.
extern int choix2, db;
extern std::int64_t r1, r, maj1, maj, dif, doub, v;
// Primality test (S is shared with the factorization and the concatenations).
extern ZZ S, reste, rS;
extern std::int64_t k;
extern int stop3;

int premier();
int affiche();
int prem();

// ---------------------------------------------------------------------------
// Factorization.
extern ZZ S1, S2;
extern int nf, f, expo, recalc;
extern std::vector<std::int64_t> Nfact, Nexpo;
extern std::int64_t t;

int decomp();

// ---------------------------------------------------------------------------
// Interval listing.
extern std::int64_t debu1, fin1, S3, reste1, rS1;
extern int compter, prem1;
extern std::int64_t w1;  // primes between the bounds; splits of one number (shared)

int liste();

// ---------------------------------------------------------------------------
// Concatenation analysis.
extern int re, choix0;
extern ZZ P1, P2, debu, fin;
extern int n0, k1, k2, L, stop2;
extern std::int64_t w2;  // numbers kept by a search
extern int t1, u1, j2, k3, stop, i1, a2, i2, rang, lg;
extern std::vector<int> a0, r0, i0, j0;
extern std::vector<std::vector<int>> l0;

int concat();
int concatN();
int Nconcat();

}  // namespace premiers
