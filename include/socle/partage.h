// Files shared with other programs in the working folder: the folder's lock,
// what identifies an open file, and files replaced whole under unique names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace premiers {

// The working folder opened for its lock (every instance working there takes
// it for the whole of each engine run and for the creation of the files);
// -1 where it cannot be opened.
int ouvrir_dossier();

// A file as an open descriptor sees it: which file it is and how long.
struct Identite {
    dev_t dev = 0;
    ino_t ino = 0;
    std::int64_t taille = -1;  // -1: nothing known
    bool connue() const { return taille >= 0; }
    bool meme_fichier(const Identite& autre) const { return dev == autre.dev && ino == autre.ino; }
};
Identite identite(int fd);
// True when chemin names, right now, the very file open on fd. Any thread.
bool nomme_encore(const char* chemin, int fd);

// Opens chemin without ever waiting on it (O_NONBLOCK, no controlling
// terminal); -1 when it cannot be opened, and refus then holds the path when
// it is not a regular file. Any thread.
int ouvrir_sans_attente(const char* chemin, int flags, std::string& refus);
// Writes all of contenu at offset off.
bool ecrire_tout(int fd, const std::string& contenu, std::int64_t off);
// Writes contenu into a file beside chemin, under a name no other program can
// be using at the same moment, then renames it over chemin: no moment leaves
// chemin empty or half written, and two programs doing so at once each put
// a whole file in place. Any thread; refus as for ouvrir_sans_attente.
bool remplacer_fichier(const char* chemin, const std::string& contenu, bool sur_disque, std::string& refus);
// Removes the files that remplacer_fichier left beside chemin in a process
// that no longer runs (killed before its rename); those of running processes
// are theirs.
void nettoyer_a_cote(const char* chemin);

}  // namespace premiers
