// The texts of the concatenation dialogues, and what the splits of one number
// and a search between two bounds print, shared by the concatenation tests.
#pragma once

#include <string>
#include <vector>

#include "commun.h"

namespace essai {

using Split = std::vector<std::string>;

// Every cut of the digits d into pieces that premier accepts (the tests' own
// primality test), the shorter first piece first: what the program's splits
// must be.
template <class Premier>
void couper(const std::string& d, std::size_t debut, Split& pile, std::vector<Split>& out, const Premier& premier) {
    if (debut == d.size()) {
        out.push_back(pile);
        return;
    }
    for (std::size_t lg = 1; debut + lg <= d.size(); ++lg) {
        std::string piece = d.substr(debut, lg);
        if (!premier(piece)) continue;
        pile.push_back(piece);
        couper(d, debut + lg, pile, out, premier);
        pile.pop_back();
    }
}

template <class Premier>
std::vector<Split> coupes(const std::string& d, const Premier& premier) {
    std::vector<Split> out;
    Split pile;
    couper(d, 0, pile, out, premier);
    return out;
}

const std::string kMenuConcat =
    " \n \n \t  *****  CONCATENATIONS DE NOMBRES PREMIERS  ***** : "
    "\n \n \t Que voulez-vous faire ? : \n "
    "\n \n \t \t [1] - Savoir si un nombre N est une concatenation de nombres premiers "
    "\n \n \t \t [2] - Trouver tous ces nombres N quelconques, compris entre 2 valeurs ? "
    "\n \n \t \t [3] - Trouver tous ces nombres N premiers, compris entre 2 valeurs ? "
    "\n \n \t \t [0] - Revenir au debut du programme ? ";
const std::string kConcat = kMenuConcat + kInvite;
const std::string kN = " \n \n \n \t N ? : ";
const std::string kNouvelle = "\n \n \t Nouvelle valeur de N ? Oui [1] , Non [0] : ";
const std::string kInf = "\n \t Limite inferieure ? : ";
const std::string kSup = "\n \t Limite superieure ? : ";
const std::string kBornes = kInf + " \n  " + kSup;
const std::string kMode = "\n \n \t  Afficher,  [1] L'effectif seulement / [0] Toute la liste : ? ";
const std::string kNotes =
    " \n \t Entre crochet apres chaque nombre : l'effectif des concanetations differentes possibles. "
    " \n \t Un nombre premier etant comptabilise comme une concanetation de lui meme. \n \n  ";

// What the splits of one number print, from "Pour" to the count line.
inline std::string resultat(const std::string& n, const std::vector<Split>& splits) {
    std::string s = "\n  Pour  " + n + " : ";
    for (const auto& sp : splits) {
        s += " ( ";
        for (const auto& p : sp) s += p + " ";
        s += ") ";
    }
    return s + " \n \n \t  Effectif des concanetations differentes possibles = " +
           std::to_string(splits.size()) +
           " \n \n \t  Un nombre premier est comptabilise comme une concanetation de lui meme. \n \n ";
}

// The totals of a search, and the heading and notes around them in list mode.
inline std::string recherche(int choix, const std::string& bas, const std::string& haut, bool liste,
                      const std::string& entrees, long long total) {
    std::string s;
    if (liste) s += " \n \n \t Entre " + bas + " et " + haut + "   les  nombres qui convienent sont : " + entrees;
    s += " \n \n \t Il y a  " + std::to_string(total) + "  nombres ";
    s += choix == 3 ? " premiers de ce type, chacun etant la concatenation d'au moins 2 autres.\n "
                    : "de ce type. \n ";
    if (liste) s += kNotes;
    return s;
}

}  // namespace essai
