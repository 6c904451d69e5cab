// Texts of the ranked listing dialogue and of the consultation, written out
// for the tests: banner, status line, prompts, headers and entries.
#pragma once

#include <cstdint>
#include <string>

namespace essai {

// Plain decimal with no padding or digit grouping, and a leading minus for a negative value. The
// builders below put their ranks and primes in through this function, so a change of format here
// changes the texts they all return.
inline std::string n(std::int64_t x) { return std::to_string(x); }

// N is a rank and P the prime of that rank. The pair stands in the status line, then each option
// repeats the one it is bounded by: N for [=K], P for [-K] and [=-K]. With N = 2 and P = 3, the
// rank asked must exceed 2 and the listed primes exceed 3.
inline std::string bandeau(std::int64_t N, std::int64_t P) {
    return "\n" + std::string(107, '_') + "\n" +
           " \n  \t  *****  CALCUL DE NOMBRES PREMIERS  ***** : " +
           " \n \n \t  Le dernier nombre premier charge/calcule est  :    [ " + n(N) + " : " + n(P) + " ] ." +
           " \n \n \t  K etant un entier positif, vous pouvez saisir au debut et en cours d'utilisation : " +
           " \n \n \t \t [K] :   Pour afficher les K nombres premiers suivants le dernier charge/calcule. " +
           " \n \n \t \t [=K] :  Pour afficher le nombre premier de rang K. Ce rang, doit etre superieur a :  " + n(N) +
           " \n \n \t \t [-K] :  Pour afficher tous les nombres premiers superieurs a  " + n(P) + "  jusqu'a la valeur K . " +
           " \n \n \t \t [=-K] : Pour afficher le plus grand nombre premier superieur a  " + n(P) + " et inferieur a K " +
           " \n \n \t \t [*] :   Cette option permet d'afficher des nombres premiers isoles ou des sequences de nombres premiers, tous inferieurs au dernier deja charge/calcule." +
           " \n \t \t         Ce dernier nombre etant celui charge/calcule depuis le premier lancement d'un des deux programmes : Decomposition et Liste.  " +
           " \n \t \t         En fin de consultation on peut reprendre le calcul, a partir du dernier nombre premier charge/calcule. " +
           " \n \n \t \t [0] :   Pour arreter les calculs. \n ";
}

// The prompt while only 2 and 3 are held: no "[*]", no status line before it.
inline const std::string kInvite2 = "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou   [=-K]  ou   [0]   ? : ";

// The status line and the prompt once three or more primes are held.
inline std::string invite(std::int64_t N, std::int64_t P) {
    // The spacing around "ou" differs from kInvite2 beyond the added "[*]", so neither prompt can
    // be derived from the other.
    return " \n \n \t  Dernier nombre charge/calcule  :    [ " + n(N) + " : " + n(P) + " ] ." +
           "\n \n \n \t [K]  ou  [-K]  ou  [=K]  ou  [=-K]   ou   [*]  ou   [0]  ? : ";
}

// Written out rather than built with e(): three spaces part the two entries here, where e(1, 2) +
// e(2, 3) would put four.
inline const std::string kDebut = " \n \n \t Liste des nombres premiers : " "  [ 1 : 2 ]   [ 2 : 3 ] ";
inline const std::string kSuivants = " \n \n \t Nombres premiers suivants :  ";
inline const std::string kSeparateur = " \n \n \n ";

// Three spaces before and one after, both part of the entry: e(3, 5) gives "   [ 3 : 5 ] ".
inline std::string e(std::int64_t t, std::int64_t p) { return "   [ " + n(t) + " : " + n(p) + " ] "; }

// The rank shows twice, in the sentence and in the entry: for (10, 29), "10 eme nombre premier :"
// and then "[ 10 : 29 ]", four spaces apart.
inline std::string eme(std::int64_t t, std::int64_t p) {
    return " \n \n \t " + n(t) + " eme nombre premier : " + e(t, p);
}

// The consultation's menu and its choice prompt.
inline std::string menu_affiche(std::int64_t N, std::int64_t P) {
    // The first two literals are joined by adjacency: a + between them would not compile, as
    // neither is a std::string. Choices 1 and 3 go by rank and quote N, choices 2, 4 and 5 go by
    // value and quote P, and 0 quotes both. The closing prompt repeats the text of kInvite in
    // commun.h, which is not included here, so a change there does not reach it.
    return " \n \n \n \t AFFICHAGE DE SELECTIONS DES NOMBRES PREMIERS DEJA CHARGES OU CALCULES. "
           " \n \n \t Le dernier nombre premier charge/calcule est \t [ " + n(N) + " : " + n(P) + " ] ." +
           " \n \n \t Voulez vous faire : " +
           " \n \n \t \t [1] - Voir un nombre premier dont le rang donne est inferieur a " + n(N) + " ? " +
           " \n \n \t \t [2] - Voir le plus grand nombre premier majore par un nombre inferieur a " + n(P) + " ? " +
           " \n \n \t \t [3] - Voir tous les nombres premiers dont les rangs sont compris entre deux limites inferieures a " + n(N) + " ? " +
           " \n \n \t \t [4] - Voir tous les nombres premiers compris entre deux bornes inferieures a " + n(P) + " ? " +
           " \n \n \t \t [5] - Chercher les nombres premiers consecutifs de difference fixee, compris entre deux bornes inferieures a " + n(P) + " ? " +
           " \n \n \t \t [0] - Reprendre les calculs des nombres premiers superieurs a " + n(P) + " de rang  " + n(N) + " ? " +
           "\n \n \n \t Quel est votre choix ? : ";
}

}  // namespace essai
