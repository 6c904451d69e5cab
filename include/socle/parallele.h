// Work cut into numbered pieces, produced on every core and consumed in
// order by the calling thread, with a bounded number of pieces in flight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanceur.h"

namespace premiers {

class EnOrdre {
public:
    virtual ~EnOrdre() = default;
    // Produces piece k into slot s (k modulo the number of slots), on any
    // thread; false when there is no piece k (nor any after it).
    virtual bool produire(std::int64_t k, std::size_t s) = 0;
    // Consumes piece k from slot s, on the calling thread, pieces in order;
    // false to stop there.
    virtual bool consommer(std::int64_t k, std::size_t s) = 0;
};

// Slots for pieces of about `octets` bytes each: two per core, within a
// sixteenth of the memory the process may still take, one at least.
std::size_t fenetre_pour(std::uint64_t octets);

// Runs t with `fenetre` slots (pieces k to k + fenetre - 1 may be in flight
// while k is consumed) on as many threads besides the caller as there are
// cores, at most `fenetre`. An exception thrown by produire or consommer
// stops the work and comes out here, once every thread has stopped. Threads that cannot be
// started are done without; with none the caller produces each piece itself.
void en_ordre(EnOrdre& t, std::size_t fenetre);

}  // namespace premiers
