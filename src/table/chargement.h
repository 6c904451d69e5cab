// Loading a stretch of the prime list file on every core: the bytes cut into
// pieces at blanks, parsed in parallel, each entry checked against its rank.
#pragma once

#include <cstdint>

#include "tableau.h"

namespace premiers {

struct Lot {
    enum Arret {
        kSuite,   // the stretch of bytes asked for is used up; more may follow
        kLimite,  // as many entries as asked for were read
        kFin,     // the end of the file, every entry before it valid
        kAbime,   // the next entry is not the prime of its rank
        kMemoire,  // the table has no room for one more entry
    };
    std::int64_t entrees = 0;  // valid entries read
    std::int64_t fin = 0;      // offset right behind the digits of the last one
    std::int64_t dernier = 0;  // the last one (prec when there is none)
    std::int64_t reprise = 0;  // where the next stretch starts
    Arret arret = kSuite;
};

// Reads the entries that follow the offset off of the list file fd, which
// lies right behind the digits of the entry of rank rang, the prime prec.
// Each entry must be the prime of its rank (rang + 1, rang + 2, ...): the
// first that is not (a composite, a prime passed over, a number out of
// order, a word, more than 19 digits) stops the reading. At most max entries
// and about octets bytes are read. With table, the entries go to
// table[rang + 1 ...], the table growing as far as they need; without it they
// are only checked and counted.
Lot charger_lot(int fd, std::int64_t off, std::int64_t rang, std::int64_t prec, std::int64_t max,
                std::int64_t octets, Tableau* table);

// Gives back the memory the loads keep from one stretch to the next.
void liberer_tampons();

// The largest stretch charger_lot reads at once with the memory and the
// cores the process has.
std::int64_t lot_max();

}  // namespace premiers
