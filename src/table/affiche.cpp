// Consultation of the primes held: by rank, below a bound, ranges by rank or
// by value, and runs of consecutive primes with a fixed difference.
#include <cstring>
#include <limits>
#include <string>

#include "entrees.h"
#include "etat.h"
#include "progres.h"
#include "refus.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

namespace {

// Only the table is read here: every answer is held within ranks 1 to npmax
// and primes up to Npremmax, and neither the table nor the files change.

void menu_affiche() {
    sortie << " \n \n \n \t AFFICHAGE DE SELECTIONS DES NOMBRES PREMIERS DEJA CHARGES OU CALCULES. ";
    sortie << " \n \n \t Le dernier nombre premier charge/calcule est \t [ " << npmax << " : " << Npremmax << " ] .";
    sortie << " \n \n \t Voulez vous faire : ";
    sortie << " \n \n \t \t [1] - Voir un nombre premier dont le rang donne est inferieur a " << npmax << " ? ";
    sortie << " \n \n \t \t [2] - Voir le plus grand nombre premier majore par un nombre inferieur a " << Npremmax << " ? ";
    sortie << " \n \n \t \t [3] - Voir tous les nombres premiers dont les rangs sont compris entre deux limites inferieures a " << npmax << " ? ";
    sortie << " \n \n \t \t [4] - Voir tous les nombres premiers compris entre deux bornes inferieures a " << Npremmax << " ? ";
    sortie << " \n \n \t \t [5] - Chercher les nombres premiers consecutifs de difference fixee, compris entre deux bornes inferieures a " << Npremmax << " ? ";
    sortie << " \n \n \t \t [0] - Reprendre les calculs des nombres premiers superieurs a " << Npremmax << " de rang  " << npmax << " ? ";
}

// A positive integer (mode 4) not above plafond; other answers ask again.
std::int64_t demander(const char* invite, std::int64_t plafond) {
    std::strcpy(message, invite);
    return entier_entre(message, 1, plafond);
}

void entree_seule(std::int64_t rang) {
    sortie << " \n \n \t [ " << rang << " : " << Nprem[rang] << " ] ";
}

// Bounds maj1 <= maj, both at most Npremmax (choices 4 and 5).
void bornes() {
    do {
        maj1 = demander("\n \n \t Minorant ? : ", Npremmax);
        sortie << " \n  ";
        maj = demander("\n \n \t Majorant ? : ", Npremmax);
        if (maj1 > maj) expliquer_refus("majorant d'au moins " + std::to_string(maj1) + " attendu");
    } while (maj1 > maj);
}

// The first rank whose prime is at least b (b <= Npremmax, so one exists).
std::int64_t premier_rang_des(std::int64_t b) {
    std::int64_t t = 1;
    while (t < np && Nprem[t] < b) {
        verifier_signal();
        ++t;
    }
    return t;
}

// The last rank from `depuis` whose prime is not above b: `depuis` itself
// when its prime is already above b, np when no prime held is above b.
std::int64_t dernier_rang_jusqua(std::int64_t depuis, std::int64_t b) {
    std::int64_t t = depuis;
    while (t < np && Nprem[t + 1] <= b) {
        verifier_signal();
        ++t;
    }
    return t;
}

void par_rang() {
    r = demander(" \n \n \t Rang du nombre ? : ", np);
    entree_seule(r);
}

void sous_borne() {
    maj = demander("\n \n \t Majorant du nombre ? : ", Npremmax);
    // Rank 0 stands for no prime: it is the answer for a bound of 1.
    r = maj < 2 ? 0 : dernier_rang_jusqua(1, maj);
    entree_seule(r);
}

void entre_rangs() {
    do {
        r1 = demander("\n \n \t Plus petit rang ? : ", npmax);
        sortie << " \n  ";
        r = demander("\n \t Plus grand rang ? : ", npmax);
        if (r1 > r) expliquer_refus("plus grand rang d'au moins " + std::to_string(r1) + " attendu");
    } while (r1 > r);
    sortie << " \n \n ";
    for (std::int64_t t = r1; t <= r; ++t) {
        verifier_signal();
        entree_liste(t, true);
    }
}

void entre_bornes() {
    bornes();
    r1 = premier_rang_des(maj1);
    sortie << " \n \n ";
    for (std::int64_t t = r1; t <= np && Nprem[t] <= maj; ++t) {
        verifier_signal();
        entree_liste(t, true);
    }
}

// Runs of consecutive primes whose successive differences all equal dif.
// Invariant of the scan at rank t: db primes end at t with differences dif,
// and v pairs of consecutive primes with difference dif lie in r1..t. A run
// is shown once it holds doub primes, headed by the ordinal of its first pair.
void sequences() {
    bornes();
    std::strcpy(message, "\n \n \t Difference entre les nombres premiers consecutifs cherches ? : ");
    controle(4, message);
    dif = valeur;
    std::strcpy(message, " \n \n \t Minimum de nombres premiers consecutifs pour que l'affichage ait lieu ? : ");
    doub = entier_entre(message, 2, std::numeric_limits<std::int64_t>::max());
    r1 = premier_rang_des(maj1);
    r = dernier_rang_jusqua(r1, maj);
    sortie << " \n \n ";
    v = 0;
    db = 1;
    for (std::int64_t t = r1 + 1; t <= r; ++t) {
        verifier_signal();
        if (Nprem[t] - Nprem[t - 1] == dif) {
            ++db;
            ++v;
            if (db == doub) {
                sortie << " \n    " << (v - doub + 2) << "  :  ";
                for (std::int64_t u = t - doub + 1; u <= t; ++u) entree_liste(u, false);
            } else if (db > doub) {
                entree_liste(t, false);
            }
        } else {
            db = 1;
        }
    }
}

}  // namespace

int affiche() {
    choix2 = 5;
    for (;;) {
        menu_affiche();
        std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
        controle(8, message);
        choix2 = valeur2;
        switch (choix2) {
            case 0: return 1;
            case 1: par_rang(); break;
            case 2: sous_borne(); break;
            case 3: entre_rangs(); break;
            case 4: entre_bornes(); break;
            case 5: sequences(); break;
        }
        progres_fin_de_demande();
    }
}

}  // namespace premiers
