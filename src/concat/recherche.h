// The examination of the numbers debu..fin for the search between two
// bounds: chunks on every core below 10^19, one number at a time beyond.
#pragma once

#include <cstdint>

namespace premiers {

// How the search goes about its numbers. The program searches with the
// defaults; the tests and benchmarks choose others to check each way against
// the rest, all of them giving the same output, files and table.
struct ReglagesRecherche {
    // false: every number goes through the one-number scan and enumeration,
    // as the search did before it had chunks (kept to check the chunks
    // against).
    bool recherche_rapide = true;
    // Numbers of one chunk in list mode (four times as many in count-only
    // mode).
    std::uint64_t taille_morceau = 1 << 16;
    // The sieve of the pieces reaches no further than this (memory may lower
    // it); larger pieces are tested one by one.
    std::uint64_t plafond_crible = 1ull << 34;
    // false: the prime tests that bring primes into the table are made one by
    // one, number after number, as when memory is short; true: one engine run
    // per chunk brings the table as far.
    bool tests_en_lot = true;
    // true: the main thread waits for every chunk in flight and merges them
    // all at once (the chunks already counted are merged together in any
    // case).
    bool tout_grouper = false;
};

// Examines every N from debu to fin, leaving debu at fin + 1: w2 counts the
// numbers kept and, in list mode, their entries are written. A number is kept
// when it has at least voulu splits (with choix0 3, only a prime N is looked
// at); seuil > 0 (count-only mode) is the count at which the enumeration of
// one number stops.
void examiner_intervalle(int seuil, int voulu, const ReglagesRecherche& reglages);

// The search between two bounds, its questions and its results, made with the
// settings given (the program's Nconcat() is this one with the defaults).
int Nconcat(const ReglagesRecherche& reglages);

}  // namespace premiers
