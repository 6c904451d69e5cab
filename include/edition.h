// Answers typed at a terminal: the line editor (libedit) with its history of
// answers, kept across runs in the user's home folder.
#pragma once

#include <cstddef>
#include <string>

namespace premiers {

// Answers go through the editor when standard input and output are both
// terminals; otherwise standard input is read as it comes.
bool edition_active();

// Whether standard input already holds bytes that the terminal has shown as
// they were typed (lines typed while the program was busy): they are read as
// they are, without the editor, so that they are not shown twice.
bool deja_tape();

// Lines typed while the program was busy and read without the editor go into
// the history all the same.
void garder_lignes(const char* texte, std::size_t n);

// Keys typed from now on are not shown by the terminal (its echo is off while
// the progress line is on the screen): the editor shows them.
void frappe_cachee();

// One line typed at the terminal, the editor showing invite before it (a text
// with no line end, which the editor may write again as it redraws the line).
// The line, with a line end added, goes into ligne; false at the end of input
// (Ctrl-D on an empty line). A signal received while waiting for a key ends
// the program, as attendre_entree does.
bool lire_ligne(const std::string& invite, std::string& ligne);

// Waits until standard input can be read. A signal received before or during
// the wait ends the program (SIGINT with status 130); the terminal is given
// back in the state the program found it.
void attendre_entree();

}  // namespace premiers
