// Answers typed at a terminal: the line editor (libedit) with its history of
// answers, kept across runs in the user's home folder.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace premiers {

// Answers go through the editor when standard input and output are both
// terminals; otherwise standard input is read as it comes.
bool edition_active();
// The same, once known, without starting the editor.
bool edition_en_service();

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
// (Ctrl-D on an empty line). A signal received while waiting for a key acts
// as in attendre_entree; after Ctrl-Z and fg the prompt and the line typed
// so far are drawn again.
bool lire_ligne(const std::string& invite, std::string& ligne);

// Waits until standard input can be read, or, when pour_redessin is set,
// until the program is resumed after a suspension (a_redessiner). Ctrl-C
// received before or during the wait abandons the question at a terminal
// (Abandon: back to the main menu), and ends the program elsewhere (status
// 130), as other signals do; the terminal is given back in the state the
// program found it.
void attendre_entree(bool pour_redessin = false);

// Raised on resumption after a suspension (SIGCONT): the line being typed is
// drawn again. Raised on a change of the window's size (SIGWINCH) as well.
extern volatile std::sig_atomic_t a_redessiner;
extern volatile std::sig_atomic_t taille_changee;
// A signal's handler may run on any thread, even after the main thread has
// tested the flags and before its wait for a key begins: the handlers (of
// the resumption, of Ctrl-C, SIGTERM and SIGHUP) also call
// reveiller_attente, async-signal-safe, which makes descripteur_reveil
// readable. descripteur_reveil empties it; -1 when there is none (the
// program is not at a terminal).
void reveiller_attente();
int descripteur_reveil();

// The terminal mode the program has set (the editor's, or the progress
// line's), to be set again after a suspension; nullptr once the terminal is
// back in the mode the program found it in.
void mode_du_programme(const termios* t);

// At the end of the program: the terminal given back and, at a terminal,
// the cursor left at the start of a line.
void fin_au_terminal();

}  // namespace premiers
