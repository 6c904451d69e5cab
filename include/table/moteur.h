// The prime table engine: start-up of the two files, one engine run (read the
// count, open the list, position, next rank, close out) and its exceptions.
#pragma once

#include <cstdint>
#include <vector>

#include "signaux.h"

namespace premiers {

// How a run places its read cursor in the list file.
enum class Position {
    reprise,  // resume at pos (ranked listing)
    saut,     // behind the prime of rank np (factorization, interval listing)
    relance,  // np back to 2, read again from rank 3 (primality test)
};

inline constexpr const char* kListe = "./liste2.txt";
inline constexpr const char* kCompte = "./NN2.txt";

void initialiser_fichiers();
void initialiser_table();

void lire_compte();
void ouvrir_liste();
void positionner(Position p);
// Read the count, open the list and position: the start of every run.
inline void demarrer(Position p) {
    lire_compte();
    ouvrir_liste();
    positionner(p);
}
void rang_suivant();
void cloturer();
void fermer_liste();
bool run_ouvert();
// Closes out and closes whatever run is still open (exit, abandon).
void terminer_run();

// The compute step's search: the first prime above Nprem[np], found with the
// primes of the table. Nothing else depends on how it works inside. Throws
// Abandon, with a notice, when no prime is left below 2^63.
std::int64_t premier_apres();
// The primes of [a, b] in order into p, and their list-file entries (the
// digits and a blank each) into texte; any thread may call it.
void premiers_du_bloc(std::uint64_t a, std::uint64_t b, std::vector<std::int64_t>& p,
                      std::vector<char>& texte);
// The notice that no prime is left below 2^63, then Abandon.
[[noreturn]] void au_bout_de_64_bits();

// Next rank until np reaches rang (nothing when it is there already), or
// until the prime of rank np exceeds borne: the same table, files and
// notices as that many calls of rang_suivant, the primes beyond the list
// file computed many at a time on every core.
void rangs_jusqua(std::int64_t rang);
void rangs_au_dela(std::int64_t borne);

// How many more slots the prime table may take within the memory the process
// can have; a request that needs more is abandoned.
std::int64_t place_table();
// For a request that needs the table to reach rank rang: abandons it at once,
// with a notice, when that table would not fit in memory.
void exiger_place(std::int64_t rang);
// The highest rank the list file can reach within the room the disk has left
// (less its reserve); the largest value when nothing limits it or nothing is
// written. Within an open run.
std::int64_t rang_sur_disque();
// The same measure for a list holding its first tenus entries with place more
// bytes to take (the largest value for no limit): the one measure of how far
// the list can grow on the disk, at any time.
std::int64_t rang_dans_la_place(std::int64_t tenus, std::int64_t place);
// Bytes the file system of the working folder still gives, less a reserve
// kept for everything else (the count file, other programs): a 32nd of its
// size, at most 64 MB. The largest value when unknown. At any time.
std::int64_t place_disque();
// The notice that a request is abandoned for want of memory.
void avis_memoire();

}  // namespace premiers
