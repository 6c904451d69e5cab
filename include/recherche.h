// The examination of the numbers debu..fin for the search between two
// bounds: chunks on every core below 10^19, one number at a time beyond.
#pragma once

#include <cstdint>

namespace premiers {

// false: every number goes through the one-number scan and enumeration, as
// the search did before it had chunks (kept to check the chunks against).
extern bool recherche_rapide;
// Numbers of one chunk in list mode (four times as many in count-only mode).
extern std::uint64_t taille_morceau;
// The sieve of the pieces reaches no further than this (memory may lower it);
// larger pieces are tested one by one.
extern std::uint64_t plafond_crible;
// false: the prime tests that bring primes into the table are made one by
// one, number after number, as when memory is short; true: one engine run
// per chunk brings the table as far.
extern bool tests_en_lot;
// true: the main thread waits for every chunk in flight and merges them all
// at once (the chunks already counted are merged together in any case).
extern bool tout_grouper;

// Examines every N from debu to fin, leaving debu at fin + 1: w2 counts the
// numbers kept and, in list mode, their entries are written. A number is kept
// when it has at least voulu splits (with choix0 3, only a prime N is looked
// at); seuil > 0 (count-only mode) is the count at which the enumeration of
// one number stops.
void examiner_intervalle(int seuil, int voulu);

}  // namespace premiers
