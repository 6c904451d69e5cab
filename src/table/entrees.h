// Prime entries on the console: the list entry "   [ rank : prime ] " that the
// ranked listing and the consultation write, one after another on one line.
#pragma once

#include <cstdint>

namespace premiers {

// Writes the list entry of rank t (prime Nprem[t]) to sortie. With separer,
// the entry of a rank t for which t - 1 is a multiple of 100 (1, 101, 201...)
// is preceded by " \n \n \n ", which breaks a long listing into blocks of 100.
void entree_liste(std::int64_t t, bool separer);
// The list entries of ranks de to a in order, each with its separator as
// above, written out as they come; Ctrl-C stops them (Abandon).
void entrees_liste(std::int64_t de, std::int64_t a);

}  // namespace premiers
