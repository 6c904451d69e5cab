// The progress line of long requests typed at a terminal: one line on standard
// error, rewritten in place, saying how far the work is, erased before output.
#pragma once

#include <NTL/ZZ.h>

#include <termios.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>

namespace premiers {

// The line is drawn only while the cursor is known to stand at the start of
// an empty line: from the moment a line has been typed at the terminal (all
// three standard streams being terminals) until the next output. So the
// erasure gives back exactly the screen the program writes; at any other
// time nothing at all is written for it. Every routine here is for the main
// thread only.
namespace progres_interne {
extern bool actif;             // a line may be drawn
// Raised every 50 ms by a timer thread while a line may be drawn: the next
// call looks at the clock. So the calls cost the same whatever their pace.
extern std::atomic<bool> heure;
extern std::int64_t fait;      // the feature's measure, when fait_grand is null
extern const NTL::ZZ* fait_grand;
extern bool mesure;            // the feature reports a measure of its own
extern std::int64_t rang;      // the table's count, reported by the engine
void point();
// The line of a wait: "quoi : N s", the details' items (", " between), and
// that Ctrl-C stops it; within largeur characters, the words of the wait
// cut to their head and the last items dropped where it is too wide.
std::string ligne_d_attente(const std::string& quoi, long secondes, const std::string& details,
                            std::size_t largeur);
}  // namespace progres_interne

// The keeper of the terminal (the line editor), given once by the program's
// start: the mode the program sets, to be set again after a suspension
// (nullptr: the terminal's own mode given back); the keys typed from now on
// not shown by the terminal but by the editor; the flag raised when the
// window's size changes. Each may be null, and then nothing is done.
struct RelaisTerminal {
    void (*mode_du_programme)(const termios* t) = nullptr;
    void (*frappe_cachee)() = nullptr;
    volatile std::sig_atomic_t* taille_changee = nullptr;
};
void relayer_terminal(const RelaisTerminal& r);

// A feature starts a long piece of work: quoi names what its measure counts
// (a word or two), cible is where the measure ends, 0 when not known. The
// measure is what the following progres() calls report, or the table's count
// when par_table is set. Until the feature reports its measure, the line
// shows the table's count alone.
void progres_debut(const char* quoi, std::int64_t cible, bool par_table = false);
void progres_debut(const char* quoi, const NTL::ZZ& cible, bool par_table = false);
// The same, the measure standing at origine now: the share counts from there
// (else from the measure first reported).
void progres_debut(const char* quoi, std::int64_t cible, std::int64_t origine, bool par_table = false);
void progres_debut(const char* quoi, const NTL::ZZ& cible, const NTL::ZZ& origine);

// How far the work is: the measure, from its start towards the target. Cheap:
// two flag tests, and a look at the clock every 50 ms.
inline void progres(std::int64_t fait) {
    if (!progres_interne::actif) return;
    progres_interne::fait = fait;
    progres_interne::fait_grand = nullptr;
    progres_interne::mesure = true;
    if (progres_interne::heure.load(std::memory_order_relaxed)) progres_interne::point();
}
// The same for a measure held in a ZZ, which must live until the next
// output: it is read only when the line is drawn.
inline void progres(const NTL::ZZ& fait) {
    if (!progres_interne::actif) return;
    progres_interne::fait_grand = &fait;
    progres_interne::mesure = true;
    if (progres_interne::heure.load(std::memory_order_relaxed)) progres_interne::point();
}
// The engine, at every step and after every block: the table's count.
inline void progres_table(std::int64_t rang_tenu) {
    if (!progres_interne::actif) return;
    progres_interne::rang = rang_tenu;
    if (progres_interne::heure.load(std::memory_order_relaxed)) progres_interne::point();
}

// A feature waits for work it cannot measure (a child process): the line
// says what is awaited and how long the request has run. Called at every
// look while waiting; the next measure reported takes the line back.
void progres_attente(const char* quoi);
// The words that say how far such a wait is (the curves run and the time
// their level is expected to take), asked for at each drawing; nullptr for
// none. The feature sets it for the time of its wait.
void progres_details(std::string (*f)());

// The reader has just taken a line typed at the terminal: the cursor is at the
// start of a fresh line, and the request it answers begins now.
void progres_depart();
// The list file, whose size the line shows while a request makes it grow.
void progres_liste(const char* chemin);
// The request typed last has ended: the dialogue that asked for it is back
// from the work, which has written its result, and nothing of its next
// screen (a status line, a menu, a question) is written yet. Each dialogue
// says so at that one point of its loop. When the request took more than a
// second, one line on standard error says how long, for example "demande
// terminee en 2,4 s", after the output written so far. Only where the line
// may be drawn, at a terminal.
void progres_fin_de_demande();
// Ctrl-C has stopped the request typed last, which then ends: how long it ran
// and, when the line was on the screen, what it said, for example
// "apres 3,2 s (nombre : 10159121407 / 12000000000, 7,6 %)". Empty when no
// request typed at the terminal was under way (a question was waiting).
std::string progres_interrompu();
// A length of time as the lines say it: "2,4 s", "3 min 05 s", "1 h 02 min".
std::string duree(double secondes);
// Before a notice on standard error: the line is erased, and drawn again
// later below the notice.
void progres_effacer();
// Before standard output is written: the line is erased, and none is drawn
// until the next typed line, as the cursor no longer stands on an empty line.
void progres_sortie();

}  // namespace premiers
