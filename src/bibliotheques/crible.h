// The quadratic sieves' share done while a factoring child runs: PARI's from
// the lines its sieve writes, FLINT's from the relations file it fills.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace premiers {

// PARI's sieve's progress lines, given in the pieces PARI writes them in:
// "MPQS: computing relations:" and then " 1%", " 2%"... as the relations it
// needs come in, the share found so far.
class LignesMpqs {
public:
    void lire(std::string_view morceau);
    // The share of the relations found, in percent; -1 before the count.
    int part() const { return part_; }

private:
    std::string debut_;     // the start of the line being written
    bool releve_ = false;   // it is the line of the count
    long chiffres_ = -1;    // the number being written, -1 outside one
    int part_ = -1;
};

// FLINT's relations file, read as it grows. Each line is a relation: its
// large prime first (1 for a full relation), in hexadecimal, then the
// exponents of the small primes, the number of factor base primes and their
// indices with their exponents, and last a multiprecision value. The full
// relations and the cycles the partial ones make (a large prime met k times
// gives k - 1) count against what FLINT's tuning needs for the number's size.
class RelationsFlint {
public:
    // For a number of this many bits.
    explicit RelationsFlint(long bits);
    void lire(std::string_view morceau);
    // The relations found against those needed, in percent (at most 100);
    // -1 before the first relation.
    int part() const;
    long trouvees() const { return completes_ + cycles_; }
    long attendues() const;

private:
    void relation(std::string_view ligne);
    long bits_;
    std::string reste_;  // a line not yet ended
    long lues_ = 0, completes_ = 0, cycles_ = 0;
    unsigned long indice_max_ = 0;  // the largest factor base index seen
    std::vector<std::uint64_t> vus_;  // the odd large primes met, a bit each
};

// Both sides share a block mapped before the first child.
// Parent side, before each factoring child and after it: nothing reported,
// no file held open.
void crible_reprendre();
// Parent side, while the child runs: the share of the sieve that is ahead
// and the time the rest should take at its pace, for example
// "crible quadratique 43 %, encore environ 2 min 05 s"; empty before a sieve
// reports.
std::string crible_en_cours();

// Child side: what PARI writes on its error channel.
void crible_lire_pari(std::string_view morceau);
// Child side, where the parent draws the progress line: PARI's sieve made
// to write its progress, and its error channel given to crible_lire_pari.
void pari_suivre_crible();
// Child side, before FLINT's sieve starts on a number of this many bits:
// its relations file will be in the current folder.
void crible_flint(long bits);

}  // namespace premiers
