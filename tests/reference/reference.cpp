// The yardstick of the differential test: the whole program written plainly,
// literal trial division everywhere, program-wide variables, iostreams.
//
// It is slow on purpose and kept as close to the described algorithms as the
// language allows; only the program's own choices where the behaviour is
// free are followed: at the end of standard input it closes the list stream
// and ends with status 1, a word longer than 199 characters is refused, and
// values beyond 2^63 - 1 are refused in modes 4, 7 and 11.
#include <NTL/ZZ.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using NTL::ZZ;
using std::int64_t;

namespace {

// Largest value the 64-bit answers may take. The readers test x > (kMax - d) / 10 before computing
// x * 10 + d, so the product is never formed when it would overflow. With x = 922337203685477580,
// a digit 7 passes and gives kMax itself, while for a digit 8 the quotient is one less and the
// answer is refused.
const int64_t kMax = std::numeric_limits<int64_t>::max();
const std::string kTraits(107, '_');

// ---------------------------------------------------------------------------
// Program-wide state.

// Shell.
int choix = 10;
// Shared prompt buffer, filled by strcpy before controle is called: a prompt must stay under 200
// bytes, its terminator included.
char message[200];
// The word last read, ended by a zero byte. tentative refuses more than 199 characters before
// copying, which is what keeps the copy inside the array.
char entree[200];
// Where controle leaves its result depends on the mode: a one-digit menu choice here, modes 4, 7
// and 11 in valeur, mode 9 in valeur0. The caller must read the one that goes with the mode it
// asked for.
int valeur2 = 0;
int64_t valeur = 0;
ZZ valeur0;
// Two flags set by mode 7: voir for the answer "*", un for an answer that began with "=". controle
// clears voir at its start but not un, which its caller has to put back to 0.
int voir = 0, un = 0;
int refaire = 0, l = 0, l1 = 0, a = 0;
int64_t valtest1 = 0;
ZZ valtest2;

// Prime table.
std::vector<int64_t> Nprem(3, 0);
// Both are used from index 1, as is Nprem, whose index is the rank of the prime; slot 0 is a
// filler holding 0.
std::vector<int64_t> Nexpo(1, 0), Nfact(1, 0);
// The table starts with ranks 1 and 2 known. pos is a byte offset into liste2.txt, and 4 is the
// one just behind "2 3 ", where the prime of rank 3 begins.
int64_t np = 2, npmax = 2, Npremmax = 3, Npremnp = 0, NN = 0, pos = 4, i = 0, j = 0;
std::fstream monFlux;

// Shared working values.
ZZ S, S1, S2, reste, rS;
int64_t k = 0;
// stop3 tells how a trial division ended: 0 while it goes on, 1 when the number is prime, 2 when a
// divisor was found. compter is 1 when just the count was asked for, 0 when the numbers are to be
// printed too.
int stop3 = 0, compter = 0, recalc = 1;
// The counts of primes, splits and numbers found: 64-bit, exact however many.
int64_t w1 = 0;

// Ranked listing and consultation.
int64_t K = 0, np0 = 0, np1 = 0;
int fois = 0;
int choix2 = 0, db = 0;
int64_t r1 = 0, r = 0, maj1 = 0, maj = 0, dif = 0, doub = 0, v = 0;

// Factorization.
int nf = 0, f = 0, expo = 0;
int64_t t = 0;

// Interval listing.
int64_t debu1 = 0, fin1 = 0, S3 = 0, reste1 = 0, rS1 = 0;
int prem1 = 0;

// Concatenation.
int re = 0, choix0 = 0, stop2 = 0;
int64_t w2 = 0;
// P1 is used up by the digit loops, which divide it down to 0 or rebuild it piece by piece; P2
// keeps the number whole for extraire and for printing.
ZZ P1, P2, debu, fin;
int n0 = 0, k1 = 0, k2 = 0, k3 = 0, L = 0, t1 = 0, u1 = 0, j2 = 0, stop = 0, i1 = 0, a2 = 0;
// Working tables of the concatenation, used from index 1. a0 holds the digits, r0 the positions
// where a prime piece can start, and i0 and j0 the pieces chosen so far, as a row of l0 and a
// column in it.
std::vector<int> a0, r0, i0, j0;
std::vector<std::vector<int>> l0;

// ---------------------------------------------------------------------------
// Input reader.

// End of standard input while an answer is awaited: the list stream is
// closed (its appended primes written out) and the program ends.
[[noreturn]] void fin_de_l_entree() {
    if (monFlux.is_open()) monFlux.close();
    std::cout.flush();
    std::exit(1);
}

// Gives the value of one character in valtest1 and, as a ZZ, in valtest2; returns 0 for anything
// but a digit or a sign. A sign is worth +1 or -1 so that signe can multiply the first digit by
// it: "-3" becomes -1, then -1 * 3.
int valtest(char caract1) {
    valtest1 = 0;
    valtest2 = 0;
    if (caract1 >= '0' && caract1 <= '9') {
        valtest1 = caract1 - '0';
    } else if (caract1 == '+') {
        valtest1 = 1;
    } else if (caract1 == '-') {
        valtest1 = -1;
    } else {
        return 0;
    }
    valtest2 = valtest1;
    return 1;
}

// One read attempt; false when the word is refused before any scan (too long).
bool tentative(const char* chaine) {
    // The prompt is printed at each attempt, so a refused answer shows the question again. The
    // flush makes it appear before the read blocks.
    for (a = 0; a < l; ++a) std::cout << chaine[a];
    std::cout.flush();
    std::string saisie;
    // Reads one word, skipping blanks and newlines before it: several answers may stand on one
    // line, and an empty line is not an answer.
    if (!(std::cin >> saisie)) fin_de_l_entree();
    if (saisie.size() > 199) return false;
    std::strcpy(entree, saisie.c_str());
    l1 = static_cast<int>(saisie.size());
    return l1 != 0;
}

// Modes 4, 11 (into valeur, refused beyond 2^63 - 1) and 9 (into valeur0).
bool positif(bool grand) {
    // x and z are built side by side, z having no upper bound. When grand is set, x stops growing
    // after the second character, so a long answer cannot overflow it, and z alone is used.
    int64_t x = 0;
    ZZ z;
    for (a = 0; a < l1; ++a) {
        if (valtest(entree[a]) == 0) return false;
        char c = entree[a];
        int64_t d = valtest1;
        if (a == 0) {
            if (c == '-') return false;
            if (c == '0') {
                // A leading zero is refused at once unless it is the whole word, and that lone "0"
                // is turned down at the end: "0", "007" and "+0" all have the question asked
                // again.
                if (l1 != 1) return false;
                x = 0;
                z = 0;
            } else if (c == '+') {
                if (l1 == 1) return false;
                x = 1;
                z = 1;
            } else {
                x = d;
                z = valtest2;
            }
        } else if (a == 1) {
            if (c == '+' || c == '-') return false;
            if (c == '0') {
                if (entree[0] == '+') return false;
                if (x > kMax / 10) return false;
                x = x * 10;
                z = z * 10;
            } else if (entree[0] == '+') {
                // After a plus sign the 1 put in x for the sign is replaced, not multiplied, by
                // the first digit. "+42" goes 1, 4, then 4 * 10 + 2 = 42.
                x = d;
                z = valtest2;
            } else {
                if (x > (kMax - d) / 10) return false;
                x = x * 10 + d;
                z = z * 10 + valtest2;
            }
        } else {
            if (c == '+' || c == '-') return false;
            if (!grand) {
                if (x > (kMax - d) / 10) return false;
                x = x * 10 + d;
            }
            z = z * 10 + valtest2;
        }
    }
    if (grand) {
        if (z == 0) return false;
        valeur0 = z;
    } else {
        if (x == 0) return false;
        valeur = x;
    }
    return true;
}

// Mode 7 after its "=": "0" or an optionally signed digit string.
bool signe() {
    // Builds the number with its sign from the first digit on: "-35" goes -1, -3, then -3 * 10 - 5
    // = -35. valeur is written on success alone, so a refused word leaves the last answer in
    // place.
    int64_t x = 0;
    bool moins = entree[0] == '-';
    bool signe0 = entree[0] == '-' || entree[0] == '+';
    for (a = 0; a < l1; ++a) {
        if (valtest(entree[a]) == 0) return false;
        char c = entree[a];
        int64_t d = valtest1;
        if (a == 0) {
            if (c == '+' || c == '-') {
                if (l1 == 1) return false;
                x = d;
            } else if (c == '0') {
                if (l1 != 1) return false;
                x = 0;
            } else {
                x = d;
            }
        } else if (a == 1) {
            if (c == '+' || c == '-') return false;
            if (c == '0') {
                if (signe0) return false;
                if (x > kMax / 10) return false;
                x = x * 10;
            } else if (signe0) {
                x = x * d;
            } else {
                if (x > (kMax - d) / 10) return false;
                x = x * 10 + d;
            }
        } else {
            if (c == '+' || c == '-') return false;
            if (moins) {
                // The negative side is held to the same limit as the positive one: the lowest
                // value accepted is -kMax. Callers may therefore negate the answer, as premier
                // does with -K, without overflow.
                if (-x > (kMax - d) / 10) return false;
                x = x * 10 - d;
            } else {
                if (x > (kMax - d) / 10) return false;
                x = x * 10 + d;
            }
        }
    }
    valeur = x;
    return true;
}

int controle(int cas, char* chaine) {
    std::cin.seekg(0, std::ios::end);
    // Standard input that is a pipe cannot be positioned, and the seek then leaves cin in a failed
    // state. Without this clear the next read would fail at once and be taken for the end of the
    // input.
    std::cin.clear();
    refaire = 1;
    l = static_cast<int>(std::strlen(chaine));
    voir = 0;
    while (refaire == 1) {
        if (!tentative(chaine)) continue;
        if (cas == 1 || cas == 6 || cas == 8 || cas == 10) {
            // Highest digit accepted: 1 for a yes or no question, 3 for the concatenation menu, 5
            // for the main menu and the consultation menu. A choice added to a menu needs its
            // limit raised here.
            char haut = cas == 1 ? '1' : cas == 10 ? '3' : '5';
            if (l1 == 1 && entree[0] >= '0' && entree[0] <= haut) {
                valeur2 = entree[0] - '0';
                refaire = 0;
            }
        } else if (cas == 4 || cas == 11 || cas == 9) {
            if (positif(cas == 9)) refaire = 0;
        } else if (cas == 7) {
            // "*" counts once a prime beyond the first two is in memory. Before that it falls
            // through to signe, which refuses it as it is neither a digit nor a sign. When it is
            // accepted valeur is left as it was, so the caller must look at voir first.
            if (std::strcmp(entree, "*") == 0 && np > 2) {
                voir = 1;
                return 0;
            }
            if (entree[0] == '=') {
                un = 1;
                // Shifts the word left over its "=". The l1 bytes moved take in the terminator,
                // and memmove is needed as the two ranges overlap. A lone "=" leaves an empty
                // word, and the question is put again.
                std::memmove(entree, entree + 1, static_cast<size_t>(l1));
                l1 = static_cast<int>(std::strlen(entree));
                if (l1 == 0) continue;
            }
            if (signe()) refaire = 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Prime table engine.

void fichiers_initiaux() {
    std::ifstream a1("./liste2.txt");
    std::ifstream b1("./NN2.txt");
    // The two files must agree, the count being that of the primes in the list. If either is
    // absent both are written anew, and a surviving list is then replaced by "2 3 ".
    bool manque = !a1.is_open() || !b1.is_open();
    a1.close();
    b1.close();
    if (manque) {
        std::ofstream a2f("./liste2.txt", std::ios::trunc);
        a2f << 2 << " " << 3 << " ";
        a2f.close();
        std::ofstream b2f("./NN2.txt", std::ios::trunc);
        b2f << 2;
        b2f.close();
    }
}

void lire_compte() {
    std::ifstream NNFlux2("./NN2.txt");
    // When the file cannot be opened NN keeps its former value. NN is what rang_suivant compares
    // np with, so the count is read again before each piece of work on the list.
    if (NNFlux2) NNFlux2 >> NN;
}

void ecrire_compte(int64_t n) {
    // Replaces the whole file. It is called after the primes have been appended to the list, with
    // the rank of the last of them.
    std::ofstream NNFlux1("./NN2.txt", std::ios::trunc);
    NNFlux1 << n;
}

// Open for reading and writing without truncation: the file must exist, which fichiers_initiaux
// sees to, and its contents stay. The stream has to be closed before the next call, since opening
// one that is already open fails.
void ouvrir_liste() { monFlux.open("./liste2.txt", std::ios::in | std::ios::out); }

// Grows the table with zeros until the given rank exists; it must come before any store at a new
// rank.
void place(int64_t rang) {
    while (static_cast<int64_t>(Nprem.size()) <= rang) Nprem.push_back(0);
}

bool lu = false;  // a load step has moved the list stream (interval listing)

// Takes the next number of the list as the prime of rank np + 1. Nothing in the file gives the
// rank, so the stream must stand just behind the prime of rank np, or each later rank would be
// off.
void chargement() {
    lu = true;
    np = np + 1;
    place(np);
    monFlux >> Nprem[np];
    // np may have been taken back to 2 by prem, whose reads then go over ranks already known.
    // npmax and Npremmax move on new ranks alone, so they keep describing the furthest prime
    // reached.
    if (np > npmax) {
        npmax = np;
        Npremmax = Nprem[np];
    }
}

// Finds the prime after that of rank np by trying p + 2, p + 4 and so on, each against the primes
// in order. After 7: 9 is divided by 3, so i goes to 2 and j back to 1; 11 leaves a remainder with
// 2 and 3, and 5 is above its root, so 11 is kept. p must be odd, hence at least rank 2 known, and
// the table must hold the primes up to p.
void calcul() {
    int64_t p = Nprem[np];
    i = 1;
    j = 1;
    for (;;) {
        int64_t c = p + 2 * i;
        int64_t d = Nprem[j];
        if (std::sqrt(static_cast<double>(c)) >= static_cast<double>(d)) {
            if (c % d != 0) {
                j = j + 1;
            } else {
                i = i + 1;
                j = 1;
            }
        } else {
            break;
        }
    }
    int64_t c = p + 2 * i;
    np = np + 1;
    Npremnp = c;
    // The list may stand anywhere after earlier reads: writing without this move would overwrite
    // primes already stored. The move also takes the read position to the end, as a file stream
    // has one position for both.
    monFlux.seekp(0, std::ios::end);
    monFlux << c << " ";
    place(np);
    Nprem[np] = c;
    if (np > npmax) {
        npmax = np;
        Npremmax = Npremnp;
    }
    i = 1;
}

// Ranks up to NN are on file and are read; beyond them they are computed and appended. It needs NN
// fresh from lire_compte, the list open, and the stream just behind rank np as long as something
// is left to read.
void rang_suivant() {
    if (np < NN) chargement();
    else calcul();
}

// Puts the stream just behind the prime of rank np by reading np numbers from the start. They all
// go to the same slot, and the last one read is the one that belongs there: for np = 3 it takes 2,
// 3, then 5.
void saut() {
    monFlux.seekg(0, std::ios::beg);
    for (j = 1; j <= np; ++j) monFlux >> Nprem[np];
}

// Close out of skip and restart positioning.
void cloture_saut() {
    // NN is still the count read at the opening, so np above it means that primes were appended
    // and the count must follow. Otherwise pos is moved, forward only: a test that stopped at a
    // small divisor must not take it back behind primes already loaded.
    if (NN < np) {
        ecrire_compte(np);
    } else {
        int64_t p = static_cast<int64_t>(monFlux.tellg());
        if (p > pos) pos = p;
    }
}

// ---------------------------------------------------------------------------
// Primality test.

int prem() {
    // Tests the shared S, which it leaves unchanged; 2, 1 and 0 are answered without touching the
    // files. It opens and closes the list itself, so the list must be closed when it is called.
    if (S == 2) return 1;
    if (S == 1 || S == 0) return 0;
    // Starts over at rank 2, which goes with the seek to offset 4 below: both must change together
    // for the ranks to match what is read.
    np = 2;
    k = 0;
    reste = 1;
    stop3 = 0;
    lire_compte();
    ouvrir_liste();
    monFlux.seekg(4, std::ios::beg);
    while (stop3 == 0) {
        k = k + 1;
        if (k > 2 && k > np) {
            rang_suivant();
            np = k;
        }
        reste = NTL::rem(S, static_cast<long>(Nprem[k]));
        if (reste == 0) {
            stop3 = 2;
        } else {
            // Once the prime tried exceeds the whole root of S, no divisor is left to find. For 13
            // the root is 3: the remainders with 2 and 3 are not 0, 5 is read, and as 3 < 5 the
            // answer is prime. For 9 the remainder with 3 is 0 and the search ends there.
            rS = NTL::SqrRoot(S);
            if (rS < Nprem[k]) stop3 = 1;
        }
    }
    cloture_saut();
    // Undoes the return to rank 2, so that the other modes find np at the last prime known.
    np = npmax;
    Npremnp = Npremmax;
    monFlux.close();
    return stop3 == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Consultation.

void entree_seule(int64_t rang) { std::cout << " \n \n \t [ " << rang << " : " << Nprem[rang] << " ] "; }

void entree_liste(int64_t rang, bool separer) {
    // Starts a new block at ranks 1, 101, 201 and so on. The rank decides, not the place in the
    // listing, so one that begins at rank 50 has a first block of 51 entries.
    if (separer && (rang - 1) % 100 == 0) std::cout << " \n \n \n ";
    std::cout << "   [ " << rang << " : " << Nprem[rang] << " ] ";
}

int64_t demande4(const char* texte, int64_t plafond) {
    // The text goes through the shared buffer because controle takes a char*. Mode 4 already
    // refuses 0 and negative numbers, so the value returned lies between 1 and plafond.
    std::strcpy(message, texte);
    do controle(4, message);
    while (valeur > plafond);
    return valeur;
}

// Asks for both bounds again when they are in the wrong order; equal bounds are accepted. Neither
// can exceed Npremmax, which the rank search that follows relies on.
void deux_bornes() {
    do {
        maj1 = demande4("\n \n \t Minorant ? : ", Npremmax);
        std::cout << " \n  ";
        maj = demande4("\n \n \t Majorant ? : ", Npremmax);
    } while (maj1 > maj);
}

// Rank of the first prime not below b: with 2, 3, 5, 7, 11 in memory, 8 gives rank 5. The scan has
// no end test of its own, so b must not exceed Npremmax.
int64_t premier_rang_au_moins(int64_t b) {
    int64_t x = 1;
    while (Nprem[x] < b) ++x;
    return x;
}

int affiche() {
    // Any value but 0 would do here: it lets the loop begin, and the menu answer replaces it
    // before it is looked at.
    choix2 = 5;
    while (choix2 != 0) {
        std::cout << " \n \n \n \t AFFICHAGE DE SELECTIONS DES NOMBRES PREMIERS DEJA CHARGES OU CALCULES. ";
        std::cout << " \n \n \t Le dernier nombre premier charge/calcule est \t [ " << npmax << " : " << Npremmax << " ] .";
        std::cout << " \n \n \t Voulez vous faire : ";
        std::cout << " \n \n \t \t [1] - Voir un nombre premier dont le rang donne est inferieur a " << npmax << " ? ";
        std::cout << " \n \n \t \t [2] - Voir le plus grand nombre premier majore par un nombre inferieur a " << Npremmax
                  << " ? ";
        std::cout << " \n \n \t \t [3] - Voir tous les nombres premiers dont les rangs sont compris entre deux limites "
                     "inferieures a "
                  << npmax << " ? ";
        std::cout << " \n \n \t \t [4] - Voir tous les nombres premiers compris entre deux bornes inferieures a "
                  << Npremmax << " ? ";
        std::cout << " \n \n \t \t [5] - Chercher les nombres premiers consecutifs de difference fixee, compris entre "
                     "deux bornes inferieures a "
                  << Npremmax << " ? ";
        std::cout << " \n \n \t \t [0] - Reprendre les calculs des nombres premiers superieurs a " << Npremmax
                  << " de rang  " << npmax << " ? ";
        std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
        controle(8, message);
        choix2 = valeur2;
        if (choix2 == 0) return 1;
        if (choix2 == 1) {
            r = demande4(" \n \n \t Rang du nombre ? : ", np);
            entree_seule(r);
        } else if (choix2 == 2) {
            int64_t B = demande4("\n \n \t Majorant du nombre ? : ", Npremmax);
            // The primes are in ascending order, so the scan stops at the first one above B. B =
            // 10 gives rank 4, the prime 7. For B = 1 no prime qualifies, r stays 0 and the filler
            // slot is shown.
            r = 0;
            for (int64_t x = 1; x <= np; ++x) {
                if (Nprem[x] <= B) r = x;
                else break;
            }
            entree_seule(r);
        } else if (choix2 == 3) {
            do {
                r1 = demande4("\n \n \t Plus petit rang ? : ", npmax);
                std::cout << " \n  ";
                r = demande4("\n \t Plus grand rang ? : ", npmax);
            } while (r1 > r);
            std::cout << " \n \n ";
            for (int64_t x = r1; x <= r; ++x) entree_liste(x, true);
        } else if (choix2 == 4) {
            deux_bornes();
            r1 = premier_rang_au_moins(maj1);
            std::cout << " \n \n ";
            for (int64_t x = r1; x <= np && Nprem[x] <= maj; ++x) entree_liste(x, true);
        } else if (choix2 == 5) {
            deux_bornes();
            std::strcpy(message, "\n \n \t Difference entre les nombres premiers consecutifs cherches ? : ");
            controle(4, message);
            dif = valeur;
            std::strcpy(message, " \n \n \t Minimum de nombres premiers consecutifs pour que l'affichage ait lieu ? : ");
            do controle(4, message);
            while (valeur < 2);
            doub = valeur;
            r1 = premier_rang_au_moins(maj1);
            // Starting one below r1 makes the range empty when no prime lies between the bounds,
            // as with 8 and 10: the loop over the gaps then does not run.
            r = r1 - 1;
            for (int64_t x = r1; x <= np && Nprem[x] <= maj; ++x) r = x;
            std::cout << " \n \n ";
            // v counts the gaps equal to dif over the whole range and is not reset; db is the
            // length, in primes, of the run under way, a single prime being a run of 1.
            v = 0;
            db = 1;
            for (int64_t x = r1 + 1; x <= r; ++x) {
                if (Nprem[x] - Nprem[x - 1] == dif) {
                    db = db + 1;
                    v = v + 1;
                    if (db == doub) {
                        // The run is printed when it reaches the length asked for, and later
                        // members one by one. Its number is that of its first gap. With dif = 2
                        // and doub = 2 from 3 to 13: 3 and 5 come out as number 1, 7 joins them as
                        // the second gap, and 11 and 13 come out as number 3.
                        std::cout << " \n    " << (v - doub + 2) << "  :  ";
                        for (int64_t y = x - doub + 1; y <= x; ++y) entree_liste(y, false);
                    } else if (db > doub) {
                        entree_liste(x, false);
                    }
                } else {
                    db = 1;
                }
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Ranked listing.

bool accepte(int64_t x) {
    // Without "=", zero and any positive count will do, but a negative bound must reach the last
    // known prime. With 7 as the last prime, of rank 4: "-5" is refused and "-7" accepted; after
    // "=", 3 is refused and 4 accepted.
    if (un == 0) {
        if (x >= 1) return true;
        if (x == 0) return true;
        return x <= -Npremmax;
    }
    if (x == 0) return true;
    if (x > 0) return x >= npmax;
    return x <= -Npremmax;
}

int premier() {
    K = 0;
    voir = 0;
    fois = 0;
    std::cout << "\n" << kTraits << "\n";
    std::cout << " \n  \t  *****  CALCUL DE NOMBRES PREMIERS  ***** : ";
    std::cout << " \n \n \t  Le dernier nombre premier charge/calcule est  :    [ " << npmax << " : " << Npremmax
              << " ] .";
    std::cout << " \n \n \t  K etant un entier positif, vous pouvez saisir au debut et en cours d'utilisation : ";
    std::cout << " \n \n \t \t [K] :   Pour afficher les K nombres premiers suivants le dernier charge/calcule. ";
    std::cout << " \n \n \t \t [=K] :  Pour afficher le nombre premier de rang K. Ce rang, doit etre superieur a :  "
              << npmax;
    std::cout << " \n \n \t \t [-K] :  Pour afficher tous les nombres premiers superieurs a  " << Npremmax
              << "  jusqu'a la valeur K . ";
    std::cout << " \n \n \t \t [=-K] : Pour afficher le plus grand nombre premier superieur a  " << Npremmax
              << " et inferieur a K ";
    std::cout << " \n \n \t \t [*] :   Cette option permet d'afficher des nombres premiers isoles ou des sequences de "
                 "nombres premiers, tous inferieurs au dernier deja charge/calcule.";
    std::cout << " \n \t \t         Ce dernier nombre etant celui charge/calcule depuis le premier lancement d'un des "
                 "deux programmes : Decomposition et Liste.  ";
    std::cout << " \n \t \t         En fin de consultation on peut reprendre le calcul, a partir du dernier nombre "
                 "premier charge/calcule. ";
    std::cout << " \n \n \t \t [0] :   Pour arreter les calculs. \n ";
    while (K != 0 || fois == 0) {
        // fois makes the loop run at least once although K starts at 0. It is set back to 0 after
        // a consultation, where K is just the previous valeur and must not end the loop.
        fois = 1;
        for (;;) {
            if (np == 2) {
                std::strcpy(message, "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou   [=-K]  ou   [0]   ? : ");
            } else {
                std::cout << " \n \n \t  Dernier nombre charge/calcule  :    [ " << npmax << " : " << Npremmax
                          << " ] .";
                std::strcpy(message, "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou  [=-K]   ou   [*]  ou   [0]  ? : ");
            }
            controle(7, message);
            K = valeur;
            if (voir == 1) break;
            if (accepte(K)) break;
            // A refused answer may have set un, and controle does not clear it: without this the
            // next answer would be read as a rank.
            un = 0;
        }
        if (voir == 1) {
            affiche();
            fois = 0;
            continue;
        }
        // Turns a number of primes into the rank to reach: 3 more after rank 4 gives 7. After "=",
        // K already is a rank.
        if (un == 0 && K > 0) K = np + K;
        np0 = np;
        lire_compte();
        ouvrir_liste();
        // chargement numbers what it reads from np, so the reading has to resume just behind the
        // last prime loaded. When new primes are to be computed instead, calcul moves to the end
        // by itself.
        monFlux.seekg(pos, std::ios::beg);
        if (K > 0) {
            while (np < K) rang_suivant();
        } else if (K < 0) {
            while (Nprem[np] <= -K) rang_suivant();
        }
        // Primes were appended: the count is brought up to date. Otherwise the place reached in
        // the list is kept for the next request.
        if (NN < np) ecrire_compte(npmax);
        else pos = static_cast<int64_t>(monFlux.tellg());
        np1 = np;
        // For a bound the loop goes on until a prime exceeds it, and that one must not be shown.
        // Bound 20 stops at 23, rank 9, so the listing ends at rank 8, the prime 19.
        if (K < 0) np1 = np - 1;
        if (un == 1) {
            std::cout << " \n \n \t " << np1 << " eme nombre premier : ";
            entree_liste(np1, false);
        } else {
            // Ranks 1 and 2 are in the table from the start, so the loop below, which begins at
            // np0 + 1, cannot show them; the first listing gives them here.
            if (np0 == 2) std::cout << " \n \n \t Liste des nombres premiers : " << "  [ 1 : 2 ]   [ 2 : 3 ] ";
            else std::cout << " \n \n \t Nombres premiers suivants :  ";
            for (int64_t x = np0 + 1; x <= np1; ++x) entree_liste(x, true);
        }
        monFlux.close();
        un = 0;
        voir = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Factorization.

void slot(std::vector<int64_t>& tab, int n) {
    while (static_cast<int>(tab.size()) <= n) tab.push_back(0);
}

int decomp() {
    std::cout << "\n" << kTraits;
    std::cout << " \n \n \t *****  DECOMPOSITION D'UN ENTIER N EN FACTEURS PREMIERS.  ***** ";
    recalc = 1;
    while (recalc == 1) {
        std::strcpy(message, " \n \n \n \t N ? : ");
        controle(9, message);
        S = valeur0;
        S1 = S;
        k = 0;
        nf = 0;
        i = 1;
        lire_compte();
        ouvrir_liste();
        // The stream has just been opened at its beginning, while np may be far ahead: without
        // this, rang_suivant would take the first numbers of the file for the next ranks.
        saut();
        while (S != 1) {
            expo = 0;
            k = k + 1;
            if (k > 2 && k > np) rang_suivant();
            reste = NTL::rem(S, static_cast<long>(Nprem[k]));
            f = 0;
            rS = NTL::SqrRoot(S);
            // What is left of S has no divisor up to its root, so it is prime itself. For 12: two
            // divisions by 2 leave 3, whose root 1 is below the next prime, so 3 is recorded here
            // and the output is (2)^2 X (3).
            if (rS < Nprem[k]) {
                nf = nf + 1;
                slot(Nfact, nf);
                slot(Nexpo, nf);
                // The last factor may be too large for 64 bits: -1 marks its slot, and its value
                // is kept in S2 for the printing.
                Nfact[nf] = -1;
                Nexpo[nf] = 1;
                S2 = S;
                S = 1;
                // reste may be 0 here, when the remaining factor is the prime being tried; a value
                // other than 0 keeps the division loop below from running on S = 1.
                reste = 1;
            }
            while (reste == 0) {
                S = S / Nprem[k];
                f = f + 1;
                // The slot is opened at the first division alone; further divisions by the same
                // prime raise the exponent in it.
                if (f == 1) {
                    nf = nf + 1;
                    slot(Nfact, nf);
                    slot(Nexpo, nf);
                    Nfact[nf] = Nprem[k];
                }
                expo = expo + 1;
                Nexpo[nf] = expo;
                reste = NTL::rem(S, static_cast<long>(Nprem[k]));
            }
        }
        std::cout << " \n \n \t " << S1;
        // One factor with exponent 1 means that the number is its own factor. N = 1 does not enter
        // the loop, leaves nf at 0 and takes the other branch, with nothing after the equals sign.
        if (nf == 1 && Nexpo[1] == 1) {
            std::cout << "  est un nombre premier. ";
        } else {
            std::cout << " =  ";
            for (t = 1; t <= nf; ++t) {
                std::cout << "(";
                if (Nfact[t] == -1) std::cout << S2;
                else std::cout << Nfact[t];
                std::cout << ")";
                if (Nexpo[t] != 1) std::cout << "^" << Nexpo[t];
                if (t != nf) std::cout << " X ";
            }
        }
        if (np > NN) {
            ecrire_compte(np);
        } else {
            int64_t p = static_cast<int64_t>(monFlux.tellg());
            // pos moves forward only, as a factorization that needed few primes may leave the
            // stream before the place already reached.
            if (p > pos) pos = p;
        }
        std::strcpy(message, "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ");
        controle(1, message);
        recalc = valeur2;
        monFlux.close();
    }
    np = npmax;
    Npremnp = Npremmax;
    return 1;
}

// ---------------------------------------------------------------------------
// Interval listing.

void trouve() {
    w1 = w1 + 1;
    if (compter == 0) std::cout << " " << debu1 << " , ";
}

int liste() {
    std::cout << " \n ";
    do {
        std::strcpy(message, "\n \t Limite inferieure ? : ");
        controle(11, message);
        debu1 = valeur;
        std::cout << " \n  ";
        std::strcpy(message, "\n \t Limite superieure ? : ");
        controle(11, message);
        fin1 = valeur;
    } while (fin1 < debu1);
    std::strcpy(message, "\n \n \t Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ");
    controle(1, message);
    compter = valeur2;
    if (compter == 0) std::cout << " \n \n \t  Entre ces limites, les nombres premiers sont : ";
    w1 = 0;
    // 1, 2 and 3 are dealt with by hand because the main loop goes through odd numbers alone. For
    // 1 to 10, 2 and 3 are counted here, debu1 leaves at 4, is moved to 5, and the loop tries 5, 7
    // and 9.
    while (debu1 <= 3 && debu1 <= fin1) {
        if (debu1 == 2 || debu1 == 3) trouve();
        debu1 = debu1 + 1;
    }
    if (debu1 > 3 && debu1 % 2 == 0) debu1 = debu1 + 1;
    lire_compte();
    ouvrir_liste();
    // Places the stream behind rank np once for the whole range; the candidates share it from
    // there, and rang_suivant carries on from where the last one stopped.
    saut();
    int64_t compte_ecrit = -1;
    lu = true;
    for (; debu1 <= fin1; debu1 += 2) {
        S3 = debu1;
        k = 1;
        i = 1;
        stop3 = 0;
        while (stop3 == 0) {
            reste1 = S3 % Nprem[k];
            if (reste1 == 0) {
                stop3 = 2;
                break;
            }
            // For 25 the whole root is 5: neither 2 nor 3 divides it, 5 is not above the root, so
            // it is tried and divides. Comparing with "less than" is what keeps squares of primes
            // from passing as primes.
            rS1 = static_cast<int64_t>(std::sqrt(static_cast<double>(S3)));
            if (rS1 < Nprem[k]) {
                stop3 = 1;
                break;
            }
            k = k + 1;
            if (k > 2 && k > np) rang_suivant();
        }
        // The close out of this candidate. Rewriting the count with the value
        // it already holds, or reading the position of a stream that has not
        // moved, changes nothing; they are skipped so that wide ranges stay
        // quick.
        if (np > NN) {
            if (np != compte_ecrit) ecrire_compte(np);
            compte_ecrit = np;
        } else if (lu) {
            int64_t p = static_cast<int64_t>(monFlux.tellg());
            if (p > pos) pos = p;
        }
        lu = false;
        np = npmax;
        Npremnp = Npremmax;
        prem1 = stop3 == 2 ? 0 : 1;
        if (prem1 == 1) trouve();
    }
    std::cout << " \n \n \t  Il y a  " << w1 << "  nombres premiers entre ces limites. \n \n \n ";
    monFlux.close();
    return 1;
}

// ---------------------------------------------------------------------------
// Concatenation.

void tables(int n) {
    // Room for n entries from index 1 plus a zero behind the last one, which is how the scans know
    // where a list ends.
    a0.assign(n + 2, 0);
    r0.assign(n + 2, 0);
    i0.assign(n + 2, 0);
    j0.assign(n + 2, 0);
    l0.assign(n + 2, std::vector<int>(n + 2, 0));
}

void chiffres() {
    // Counts the digits of P1 and leaves it at 0: extraire has to take the number again from P2.
    // The count of splits restarts here as well.
    n0 = 0;
    w1 = 0;
    while (P1 != 0) {
        n0 = n0 + 1;
        P1 = P1 / 10;
    }
}

void extraire() {
    // Digits come out from the last to the first and are stored so that a0[1] is the leading one:
    // 237 gives 2, 3, 7. It needs n0 from chiffres.
    P1 = P2;
    for (i1 = 1; i1 <= n0; ++i1) {
        a2 = static_cast<int>(NTL::rem(P1, 10L));
        P1 = P1 / 10;
        a0[n0 - i1 + 1] = a2;
    }
}

void balayage() {
    // For each start position t1, notes the lengths whose digits form a prime, in ascending order.
    // 237 gives three rows: at 1 the lengths 1 and 2 (2, 23), at 2 the lengths 1 and 2 (3, 37), at
    // 3 the length 1 (7). A zero inside is read by value, so 03 counts as the prime 3 with length
    // 2.
    k2 = 0;
    stop = 0;
    r0[1] = 0;
    for (t1 = 1; t1 <= n0 && stop == 0; ++t1) {
        j2 = 0;
        k3 = k2;
        for (u1 = 1; u1 <= n0 - t1 + 1; ++u1) {
            P1 = 0;
            for (int x = 1; x <= u1; ++x) P1 = P1 * 10 + a0[t1 + x - 1];
            // prem works on the shared S and changes k, np and stop3, and i and j when it computes
            // a prime; the counters of this scan must stay distinct from those.
            S = P1;
            if (prem() == 1) {
                j2 = j2 + 1;
                if (j2 == 1) {
                    k2 = k2 + 1;
                    r0[k2] = t1;
                }
                l0[k2][j2] = u1;
            }
        }
        // Ends the row with a 0, and just when this position opened one. The tables are reused
        // from one number to the next in Nconcat, so an older length could otherwise be read
        // behind the new ones.
        if (k2 != k3) l0[k2][j2 + 1] = 0;
        // No prime starts at the first digit, so no split can exist and the other positions are
        // not tried.
        if (r0[1] == 0) stop = 1;
    }
    r0[k2 + 1] = 0;
}

void lacher() {
    // Takes the last piece off. Its indices are still in place at k1 + 1, which is how its length
    // is found again; when no piece is left L is not adjusted, as the enumeration ends there.
    k1 = k1 - 1;
    if (k1 > 0) L = L - l0[i0[k1 + 1]][j0[k1 + 1]];
}

// Goes back to the last choice that can still change: pieces already at their longest length are
// dropped, then the last one left takes its next length, L following. k1 = 0 on return means that
// all splits have been seen.
void retour() {
    while (k1 != 0 && l0[i0[k1]][j0[k1] + 1] == 0) lacher();
    if (k1 > 0) {
        L = L - l0[i0[k1]][j0[k1]] + l0[i0[k1]][j0[k1] + 1];
        j0[k1] = j0[k1] + 1;
    }
}

// Prints the pieces from the digits themselves, so a piece keeps its leading zeros.
void imprimer() {
    std::cout << " ( ";
    for (int x = 1; x <= k1; ++x) {
        int rang = r0[i0[x]];
        int lg = l0[i0[x]][j0[x]];
        for (int y = rang; y <= rang + lg - 1; ++y) std::cout << a0[y];
        std::cout << " ";
    }
    std::cout << ") ";
}

// The enumeration; `recherche` is set for the search between bounds.
void enumeration(bool recherche) {
    if (r0[1] == 0) {
        k1 = 0;
        return;
    }
    // Depth-first search: L is the number of digits covered by the k1 pieces chosen, each tried at
    // its shortest length first. 237 gives 2 3 7, then 2 37, then 23 7, three splits in all.
    k1 = 1;
    i0[1] = 1;
    j0[1] = 1;
    L = l0[1][1];
    while (k1 != 0 && (!recherche || stop2 == 0)) {
        if (L == n0) {
            w1 = w1 + 1;
            if (!recherche) imprimer();
            // The last piece ends at the last digit, so a longer one at the same place is
            // impossible: it is dropped at once, and the one before it is lengthened.
            lacher();
            retour();
            // When just the count of numbers is wanted, the search stops as soon as the number
            // qualifies: one split in mode 2, two in mode 3, where the prime itself already makes
            // one. w1 is then a partial count, and it is not printed.
            if (recherche && compter == 1 && ((choix0 == 3 && w1 >= 2) || (choix0 == 2 && w1 >= 1))) stop2 = 1;
        } else {
            // Rows are in order of position, so the search resumes behind the last row used and
            // skips those that start inside the digits covered. The next piece must start exactly
            // at L + 1; a later start would leave a digit out, and the search goes back.
            i1 = i0[k1] + 1;
            while (r0[i1] != 0 && r0[i1] <= L) i1 = i1 + 1;
            if (r0[i1] == L + 1) {
                k1 = k1 + 1;
                i0[k1] = i1;
                j0[k1] = 1;
                L = L + l0[i1][1];
            } else {
                retour();
            }
        }
    }
}

int concatN() {
    recalc = 1;
    while (recalc == 1) {
        std::strcpy(message, " \n \n \n \t N ? : ");
        controle(9, message);
        S = valeur0;
        P1 = valeur0;
        P2 = valeur0;
        // The order matters: chiffres finds n0, which sizes the tables, then extraire fills in the
        // digits that balayage cuts up.
        chiffres();
        tables(n0);
        extraire();
        balayage();
        std::cout << "\n  Pour  " << P2 << " : ";
        enumeration(false);
        std::cout << " \n \n \t  Effectif des concanetations differentes possibles = " << w1
                  << " \n \n \t  Un nombre premier est comptabilise comme une concanetation de lui meme. \n \n ";
        std::strcpy(message, "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ");
        controle(1, message);
        recalc = valeur2;
    }
    return 1;
}

int Nconcat() {
    debu = 1;
    fin = 0;
    while (debu > fin) {
        std::strcpy(message, "\n \t Limite inferieure ? : ");
        controle(9, message);
        debu = valeur0;
        std::cout << " \n  ";
        std::strcpy(message, "\n \t Limite superieure ? : ");
        controle(9, message);
        fin = valeur0;
    }
    std::strcpy(message, "\n \n \t  Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ");
    controle(1, message);
    compter = valeur2;
    // The upper bound has the most digits of the range, so tables sized for it once serve each
    // number tried.
    int chiffres_fin = 0;
    for (ZZ x = fin; x != 0; x = x / 10) ++chiffres_fin;
    tables(chiffres_fin);
    if (compter == 0)
        std::cout << " \n \n \t Entre " << debu << " et " << fin << "   les  nombres qui convienent sont : ";
    w2 = 0;
    while (debu <= fin) {
        stop2 = 0;
        bool examiner = true;
        if (choix0 == 3) {
            S = debu;
            // In mode 3 a number that is not prime is passed over before the costlier scan of its
            // pieces.
            if (prem() != 1) examiner = false;
        }
        if (examiner) {
            P1 = debu;
            P2 = debu;
            w1 = 0;
            chiffres();
            extraire();
            balayage();
            enumeration(true);
            // A prime counts itself as one split, so mode 3 asks for a second one, while mode 2 is
            // content with one. 23 qualifies in mode 3 with 23 and 2 3.
            if ((choix0 == 3 && w1 >= 2) || (choix0 == 2 && w1 >= 1) || stop2 == 1) {
                w2 = w2 + 1;
                if (compter == 0) std::cout << P2 << "[" << w1 << "]  ";
            }
        }
        debu = debu + 1;
    }
    std::cout << " \n \n \t Il y a  " << w2 << "  nombres ";
    if (choix0 == 3) std::cout << " premiers de ce type, chacun etant la concatenation d'au moins 2 autres.\n ";
    else std::cout << "de ce type. \n ";
    if (compter == 0) {
        std::cout << " \n \t Entre crochet apres chaque nombre : l'effectif des concanetations differentes possibles. ";
        std::cout << " \n \t Un nombre premier etant comptabilise comme une concanetation de lui meme. \n \n  ";
    }
    return 1;
}

int concat() {
    re = 1;
    while (re == 1) {
        std::cout << " \n \n \t  *****  CONCATENATIONS DE NOMBRES PREMIERS  ***** : ";
        std::cout << "\n \n \t Que voulez-vous faire ? : \n ";
        std::cout << "\n \n \t \t [1] - Savoir si un nombre N est une concatenation de nombres premiers ";
        std::cout << "\n \n \t \t [2] - Trouver tous ces nombres N quelconques, compris entre 2 valeurs ? ";
        std::cout << "\n \n \t \t [3] - Trouver tous ces nombres N premiers, compris entre 2 valeurs ? ";
        std::cout << "\n \n \t \t [0] - Revenir au debut du programme ? ";
        std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
        controle(10, message);
        // Kept program-wide because Nconcat and enumeration read it to choose their threshold.
        choix0 = valeur2;
        if (choix0 == 1) concatN();
        else if (choix0 == 2 || choix0 == 3) Nconcat();
        else if (choix0 == 0) re = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Program loop.

void explications() {
    const char* textes[] = {
        " \n \n \t  NOMBRES PREMIERS : ",
        " \n \n \t  Ce programme utilise en lecture et ecriture les fichiers NN2.txt et liste2.txt qui doivent etre "
        "place dans le meme repertoire que lui. ",
        " \n \t  Liste.txt contient les nombres premiers jusqu'au cent cinquante millionieme ",
        " \n \t  Au dela de cette limite, les nombres sont calcules et memorises en memoire vive et le fichier "
        "liste.txt est complete ",
        " \n \t  En dessous de cette limite les nombres sont seulement charges en memoire depuis liste2.txt  vive "
        "pour un acces direct. ",
        " \n \n \t  La presente version permet de calculer des nombres premiers inferieurs a (2^63 - 1), soit environ "
        "9 milliards de milliards. ",
        " \n \t  Quand un nombre premier sera affiche, il le sera apres son rang.",
        " \n \n \t  Si au debut un des deux fichiers ou les deux sont absents, le programme les initialise (vides). "
        "Il les remplira en cours d'utilisation.",
        " \n \t  En cas d'interruption d'un calcul en cours avec corruption des fichiers, il suffit d'en supprimer un "
        "et de recommencer. ",
        " \n  \n \t  Une option permet d'afficher rapidement tous les nombres premiers entre deux bornes, mais sans "
        "leurs rangs.",
        " \n  \t  Dans ce cas, pour afficher les rangs, il faut se servir de 'lister les nombres premiers'. ",
        " \n \n \t  Lancer 'lister les nombres premiers' pour voir les details du fonctionement. ",
        " \n \n \n \t  DECOMPOSITION EN FACTEURS PREMIERS : ",
        " \n  \n \t  En entree, un nombre N entier positif quelconque convient. ",
        " \n \t  Ces programmes utilisent la librairie NTL du C++. Cela permet de factoriser des nombres superieurs a "
        "(2^63 - 1). ",
        " \n \t  Neanmoins les facteurs premiers doivent etre inferieurs a (2^63 - 1). ",
        " \n \t  La decomposition est tres rapide si ces facteurs ne sont pas trop grands.",
        " \n \n \t  Les nombres premiers charges ou calcules a chaque etape restent en memoire vive tant qu'on ne "
        "ferme pas le programme. ",
        " \n \t  A la fermeture du programme, tous les nombres premiers utilises sont conserves dans le fichier "
        "liste2.txt, meme au dela du cent millionieme. ",
        " \n \n \n \t  NOMBRES PREMIERS JUMEAUX et GENERALISATION: ",
        " \n \n \t  On peut afficher parmi les nombres deja calcules, tous les couples de nombres jumeaux ou ceux "
        "ayant un ecart choisi.",
        " \n \n \n \t  CONCATENATION DE NOMBRES PREMIERS : ",
        " \n \n \t  Cette option permet de determiner si un nombre est la concatenation de nombres premiers et "
        "d'afficher toutes les possibilites.",
        " \n \t  Elle permet egalement de determiner tous les nombres de ce type entre 2 valeurs.",
        " \n \t  On peut aussi determiner uniquement les nombres premiers de ce type entre 2 bornes. \n \n",
    };
    for (const char* x : textes) std::cout << x;
    for (int x = 0; x < 3; ++x) std::cout << std::endl;
}

}  // namespace

int main() {
    // Must come first: the list is later opened in a mode that does not create it.
    fichiers_initiaux();
    // The starting state has to hold together: two primes in memory, the last of them 3, and the
    // list offset behind "2 3 ". Changing one of these alone would shift the ranks of the primes
    // loaded.
    np = 2;
    pos = 4;
    Nprem[1] = 2;
    Nprem[2] = 3;
    npmax = 2;
    Npremmax = 3;
    choix = 10;
    while (choix != 0) {
        std::cout << " \n   POUR MODIFIER LA TAILLE DU TEXTE ET DE LA FENETRE : [TOUCHE CTRL] + [MOLETTE DE LA "
                     "SOURIS]. \n ";
        std::cout << "\n" << kTraits << "\n";
        std::cout << std::string(107, '*') << "\n";
        std::cout << " \n  \t  *****  CALCUL DE NOMBRES PREMIERS  ***** : ";
        std::cout << "\n \n \t Que voulez-vous faire ? : \n ";
        std::cout << "\n \n \t \t [1] - Decomposer un nombre en facteurs premiers ? ";
        std::cout << "\n \n \t \t [2] - Lister les nombres premiers avec leurs rangs ? ";
        std::cout << "\n \n \t \t [3] - Afficher les nombres premiers compris entre deux bornes (sans leurs rangs) ? ";
        std::cout << "\n \n \t \t [4] - Concatenation de nombres premiers ? ";
        std::cout << "\n \n \t \t [5] - Afficher des explications ? ";
        std::cout << "\n \n \t \t [0] - Fermer le programme ? ";
        std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
        controle(6, message);
        // Copied at once, since the modes below ask questions of their own and overwrite valeur2.
        // A choice of 0 matches none of them and ends the loop.
        choix = valeur2;
        if (choix == 2) premier();
        if (choix == 1) decomp();
        if (choix == 4) concat();
        if (choix == 3) liste();
        if (choix == 5) explications();
    }
    std::cout.flush();
    // The ordinary close ends with status 1, the same as the end of the input, so the status does
    // not tell the two apart.
    std::exit(1);
}
