// The line editor at a terminal: libedit takes each answer line key by key,
// between waits that let a signal end the program, and keeps the history.
#include "edition.h"

#include <histedit.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "signaux.h"

namespace premiers {

namespace {

int active = -1;
EditLine* el = nullptr;
History* hist = nullptr;
std::string fichier;  // the history file; empty without a home folder
std::string invite_;  // what the prompt function gives the editor
bool en_ligne = false;  // a line is being edited: the terminal is in the editor's mode
// Bytes that reached the terminal while a line was being edited, after its
// end: the terminal did not show them, the editor will.
bool non_montre = false;

char* donner_invite(EditLine*) { return const_cast<char*>(invite_.c_str()); }

// Ctrl-D ends the input on an empty line, the screen left as the terminal
// leaves it in its own mode (the editor's end of file would show "^D");
// elsewhere in the line it deletes the character under the cursor.
bool fin_tapee = false;
unsigned char fin_ou_effacer(EditLine* e, int) {
    const LineInfo* li = el_line(e);
    if (li->lastchar == li->buffer) {
        fin_tapee = true;
        return CC_NORM;
    }
    if (li->cursor == li->lastchar) return CC_NORM;
    el_cursor(e, 1);
    el_deletestr(e, 1);
    return CC_REFRESH;
}

// The terminal back in the mode the program found it in; also at exit, which
// may come from a signal while a line is being edited. Ctrl-C there shows as
// the terminal shows it in its own mode.
void rendre_terminal() {
    if (el && en_ligne) {
        en_ligne = false;
        el_set(el, EL_UNBUFFERED, 0);
        termios t{};
        if (signal_recu == SIGINT && ::tcgetattr(0, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ECHOCTL)) {
            ssize_t n = ::write(1, "^C", 2);
            (void)n;
        }
    }
}

std::size_t en_attente() {
    int n = 0;
    if (::ioctl(0, FIONREAD, &n) < 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

void preparer() {
    el = el_init("premiers", stdin, stdout, stderr);
    if (!el) return;
    el_set(el, EL_EDITOR, "emacs");
    // The program's own handlers stay in place: a signal interrupts the
    // wait for a key and the reader acts on it.
    el_set(el, EL_SIGNAL, 0);
    el_set(el, EL_PROMPT, donner_invite);
    // Home and End as the usual terminals send them, whatever the terminal
    // description says.
    for (const char* k : {"\033[H", "\033OH", "\033[1~", "\033[7~"})
        el_set(el, EL_BIND, k, "ed-move-to-beg", nullptr);
    for (const char* k : {"\033[F", "\033OF", "\033[4~", "\033[8~"})
        el_set(el, EL_BIND, k, "ed-move-to-end", nullptr);
    el_set(el, EL_ADDFN, "premiers-fin", "End of input on an empty line", fin_ou_effacer);
    el_set(el, EL_BIND, "^D", "premiers-fin", nullptr);
    hist = history_init();
    HistEvent ev;
    history(hist, &ev, H_SETSIZE, 1000);
    history(hist, &ev, H_SETUNIQUE, 1);
    el_set(el, EL_HIST, history, hist);
    el_source(el, nullptr);  // the user's own ~/.editrc, if any
    const char* home = std::getenv("HOME");
    if (home && *home) {
        fichier = std::string(home) + "/.premiers_historique";
        history(hist, &ev, H_LOAD, fichier.c_str());
    }
    std::atexit(rendre_terminal);
}

// A line worth keeping: one that holds more than blanks.
bool a_garder(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return true;
    return false;
}

void garder(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!a_garder(s)) return;
    HistEvent ev;
    history(hist, &ev, H_ENTER, s.c_str());
    // Written at every answer: the program may end at any question, by
    // Ctrl-C among others. A file that cannot be written only loses the
    // history.
    if (!fichier.empty()) history(hist, &ev, H_SAVE, fichier.c_str());
}

}  // namespace

bool edition_active() {
    if (active < 0) {
        active = ::isatty(0) && ::isatty(1);
        // Without an editor, the terminal is read as it comes.
        if (active) preparer();
        if (!el) active = 0;
    }
    return active == 1;
}

void garder_lignes(const char* texte, std::size_t n) {
    std::size_t d = 0;
    for (std::size_t q = 0; q < n; ++q) {
        if (texte[q] != '\n') continue;
        garder(std::string(texte + d, q - d));
        d = q + 1;
    }
}

void frappe_cachee() { non_montre = true; }

bool deja_tape() { return !non_montre && en_attente() > 0; }

bool lire_ligne(const std::string& invite, std::string& ligne) {
    invite_ = invite;
    non_montre = false;
    // Editor's mode, and the prompt written.
    en_ligne = true;
    el_set(el, EL_UNBUFFERED, 1);
    for (;;) {
        attendre_entree();
        // Standard input can be read yet holds nothing: the terminal is
        // gone. A terminal in the editor's mode is readable only with a key
        // in it.
        if (en_attente() == 0) {
            rendre_terminal();
            return false;
        }
        int n = 0;
        const char* s = el_gets(el, &n);
        if (fin_tapee) {
            // Ctrl-D on an empty line.
            fin_tapee = false;
            rendre_terminal();
            return false;
        }
        // No line comes back either when the keys typed have all been
        // erased: the editor goes on with the next key.
        if (!s) continue;
        if (n == 1 && s[0] == '\004') {
            // The editor's own end of file, where ~/.editrc binds a key to it.
            rendre_terminal();
            return false;
        }
        if (n > 0 && s[n - 1] == '\n') {
            ligne.assign(s, static_cast<std::size_t>(n));
            rendre_terminal();
            garder(ligne);
            non_montre = en_attente() > 0;
            return true;
        }
    }
}

}  // namespace premiers
