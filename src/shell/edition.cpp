// The line editor at a terminal: libedit takes each answer line key by key,
// between waits for signals, keeps the history and redraws after Ctrl-Z.
#include "chiffres.h"
#include "edition.h"

#include <histedit.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>

#include "progres.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

volatile std::sig_atomic_t a_redessiner = 0;
volatile std::sig_atomic_t taille_changee = 0;

namespace {

int active = -1;
EditLine* el = nullptr;
History* hist = nullptr;
std::string fichier;  // the history file; empty without a home folder
std::string invite_;  // what the prompt function gives the editor
// A line is being edited: the terminal is in the editor's mode. Read by the
// suspension's handler too.
volatile std::sig_atomic_t en_ligne = 0;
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
void rendre_terminal(bool ctrl_c) {
    if (el && en_ligne) {
        en_ligne = 0;
        mode_du_programme(nullptr);
        el_set(el, EL_UNBUFFERED, 0);
        termios t{};
        if (ctrl_c && ::tcgetattr(0, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ECHOCTL)) {
            ssize_t n = ::write(1, "^C", 2);
            (void)n;
        }
    }
}
void rendre_terminal() { rendre_terminal(signal_recu == SIGINT); }

// Suspension at a terminal (Ctrl-Z): the terminal is given back in the mode
// the program found it in, so that the shell gets its own; on resumption
// the program's mode is set again and the line being typed drawn again,
// below, by the main thread. The terminal's modes are the only state these
// handlers touch, with async-signal-safe calls; any thread may run them.
termios origine{};
bool origine_lue = false;
termios mode_pris{};
volatile std::sig_atomic_t pris = 0;       // the terminal is in mode_pris, set by the program
volatile std::sig_atomic_t saut_fait = 0;  // the suspension left the line being typed with a line end
// The program stopped itself (Ctrl-Z), and the shell wrote on the screen
// meanwhile; cleared once its resumption is heard of, or once a prompt is
// drawn afresh after it.
volatile std::sig_atomic_t suspendu = 0;
// The handler may run on any thread: a byte in this pipe wakes the main
// thread's wait for a key wherever it stands.
int reveil[2] = {-1, -1};

// Whether the terminal is in the mode the program set: nothing took it while
// the program was stopped (a shell's job control gives the terminal its own
// mode).
bool mode_intact() {
    termios t{};
    if (::tcgetattr(0, &t) != 0) return false;
    return t.c_iflag == mode_pris.c_iflag && t.c_oflag == mode_pris.c_oflag && t.c_cflag == mode_pris.c_cflag &&
           t.c_lflag == mode_pris.c_lflag && std::memcmp(t.c_cc, mode_pris.c_cc, sizeof t.c_cc) == 0;
}

void reprendre(int) {
    int e = errno;
    if (pris && !mode_intact()) ::tcsetattr(0, TCSADRAIN, &mode_pris);
    // The line being typed is drawn again after the program's own
    // suspension only, which the shell follows with words of its own: a
    // SIGCONT with no stop, or after a stop from elsewhere (SIGSTOP, which
    // tells the program nothing), is taken to leave the screen as it was;
    // one the handler hears of late (another thread took the signal) may
    // come after the question has been drawn afresh, which cleared the flag.
    if (suspendu) {
        suspendu = 0;
        a_redessiner = 1;
    }
    taille_changee = 1;
    reveiller_attente();
    errno = e;
}

void suspendre(int);
void installer(int s, void (*f)(int)) {
    struct sigaction sa {};
    sa.sa_handler = f;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(s, &sa, nullptr);
}

void suspendre(int) {
    int e = errno;
    if (pris && origine_lue) {
        ::tcsetattr(0, TCSADRAIN, &origine);
        if (en_ligne) {
            // The shell's words of the suspension come on a line of their own.
            ssize_t n = ::write(1, "\n", 1);
            (void)n;
            saut_fait = 1;
        }
    }
    suspendu = 1;
    installer(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    sigset_t m;
    sigemptyset(&m);
    sigaddset(&m, SIGTSTP);
    // The signal, blocked while its handler runs, is taken here: the
    // program stops until it is resumed.
    ::pthread_sigmask(SIG_UNBLOCK, &m, nullptr);
    installer(SIGTSTP, suspendre);
    errno = e;
}

void changer_taille(int) {
    taille_changee = 1;
    // The progress line, if one is drawn, is drawn again at its next call.
    progres_interne::heure.store(true, std::memory_order_relaxed);
}

// After a resumption, the prompt and the line as they stood, on a line of
// their own; the editor reads the window's size again.
void redessiner() {
    a_redessiner = 0;
    if (!en_ligne) return;
    if (!saut_fait) {
        ssize_t n = ::write(1, "\r\n", 2);
        (void)n;
    }
    saut_fait = 0;
    el_resize(el);
    el_set(el, EL_REFRESH);
}

std::size_t en_attente() {
    int n = 0;
    if (::ioctl(0, FIONREAD, &n) < 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

// A line worth keeping: one that holds more than blanks.
bool a_garder(const std::string& s) {
    for (char c : s)
        if (!octets::blanc(c)) return true;
    return false;
}

// The history file: one answer line per line, the latest last. It is read
// and written only where it is a regular file, never through a link nor on
// a FIFO or a device, which would wait; at most the last kGardees lines of
// at most kLongueur bytes are taken from it, however large it is.
constexpr std::size_t kGardees = 1000;  // as shells keep them
constexpr std::size_t kLongueur = 2048; // LINE_MAX: the longest line a text tool must take
std::deque<std::string> gardees;        // the lines kept, oldest first
std::size_t lignes_fichier = 0;         // lines the file holds, as far as this run knows
bool a_refaire = false;                 // the file holds more than is kept: rewritten at the next answer

int ouvrir_historique(int flags) {
    int fd = ::open(fichier.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Lines written by the line editor's own format, as earlier versions of the
// program kept them: blanks and backslashes as octal or doubled escapes.
std::string sans_echappements(const std::string& s) {
    std::string r;
    for (std::size_t q = 0; q < s.size(); ++q) {
        if (s[q] == '\\' && q + 3 < s.size() && s[q + 1] >= '0' && s[q + 1] <= '3' && s[q + 2] >= '0' &&
            s[q + 2] <= '7' && s[q + 3] >= '0' && s[q + 3] <= '7') {
            r += static_cast<char>((s[q + 1] - '0') * 64 + (s[q + 2] - '0') * 8 + (s[q + 3] - '0'));
            q += 3;
        } else if (s[q] == '\\' && q + 1 < s.size() && s[q + 1] == '\\') {
            r += '\\';
            ++q;
        } else {
            r += s[q];
        }
    }
    return r;
}

void charger_historique() {
    int fd = ouvrir_historique(O_RDONLY);
    if (fd < 0) {
        // Absent, it is created at the first answer; anything else there
        // than a regular file is left alone, and the history is not kept.
        if (errno != ENOENT) fichier.clear();
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    constexpr const char* kEntete = "_HiStOrY_V2_";
    char entete[12];
    bool ancien = ::pread(fd, entete, sizeof entete, 0) == sizeof entete && std::memcmp(entete, kEntete, 12) == 0;
    // The kGardees last lines lie within the file's last bytes.
    const off_t fenetre = static_cast<off_t>(kGardees * (kLongueur + 1));
    off_t depuis = st.st_size > fenetre ? st.st_size - fenetre : 0;
    std::string texte(static_cast<std::size_t>(st.st_size - depuis), '\0');
    std::size_t lu = systeme::lire_tout_a(fd, texte.data(), texte.size(), depuis);
    ::close(fd);
    texte.resize(lu);
    std::size_t d = 0;
    if (depuis > 0) {
        // The first line is only the end of one.
        d = texte.find('\n');
        d = d == std::string::npos ? texte.size() : d + 1;
        a_refaire = true;
    }
    std::deque<std::string> lues;
    while (d < texte.size()) {
        std::size_t f = texte.find('\n', d);
        if (f == std::string::npos) f = texte.size();
        std::string l = texte.substr(d, f - d);
        d = f + 1;
        ++lignes_fichier;
        if (ancien && l == kEntete) continue;
        if (ancien) l = sans_echappements(l);
        if (l.size() > kLongueur || !a_garder(l)) {
            a_refaire = true;
            continue;
        }
        lues.push_back(std::move(l));
        if (lues.size() > kGardees) lues.pop_front();
    }
    if (ancien || lignes_fichier > kGardees) a_refaire = true;
    HistEvent ev;
    for (std::string& l : lues) {
        if (!gardees.empty() && gardees.back() == l) continue;
        history(hist, &ev, H_ENTER, l.c_str());
        gardees.push_back(std::move(l));
    }
}

// The lines kept, and only them, written to a fresh file that then takes
// the history's name: a run ended half-way leaves the old file whole.
void reecrire_historique() {
    struct stat st;
    if (::lstat(fichier.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    std::string t = fichier + ".XXXXXX";
    int fd = ::mkstemp(t.data());
    if (fd < 0) return;
    std::string texte;
    for (const std::string& l : gardees) texte += l + "\n";
    bool ok = systeme::ecrire_tout(fd, texte.data(), texte.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(t.c_str(), fichier.c_str()) != 0) {
        ::unlink(t.c_str());
        return;
    }
    lignes_fichier = gardees.size();
    a_refaire = false;
}

// The editor reads and shows the keys in the terminal's character set, which
// the environment names. Where it names none (the "C" locale, ASCII alone),
// letters outside ASCII would vanish as they are typed: UTF-8 is taken then,
// as the terminals of today send it and as other interactive tools do. Only
// the character classes change; the program's texts and numbers do not
// depend on them.
void prendre_jeu_de_caracteres() {
    if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C");
    const char* jeu = nl_langinfo(CODESET);
    if (jeu && std::strcmp(jeu, "ANSI_X3.4-1968") != 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
}

// Keys reach the editor through lire_touche, called only when the editor
// holds none of its own: the key that ends an incremental search (Ctrl-R) is
// given back to the editor and acted on at once, with no key to wait for.
// The wait is that of every question, signals included; the redraw after a
// resumption and a change of size are done there, between two keys. What
// the editor cannot go on from (Ctrl-C, the terminal gone) gives it no key
// and is left to lire_ligne. Nothing is thrown through the editor's own
// frames: what the wait throws is kept and thrown again once el_gets is back.
std::exception_ptr abandon;  // Ctrl-C during the wait
std::exception_ptr levee;    // anything else the wait threw (the program's end)
bool terminal_parti = false;

int lire_touche(EditLine*, wchar_t* c) {
    char octets[MB_LEN_MAX];
    std::size_t n = 0;
    for (;;) {
        try {
            attendre_entree(true);
        } catch (const Abandon&) {
            abandon = std::current_exception();
            return -1;
        } catch (...) {
            levee = std::current_exception();
            return -1;
        }
        if (a_redessiner) {
            redessiner();
            continue;
        }
        if (taille_changee) {
            taille_changee = 0;
            el_resize(el);
        }
        // Standard input can be read yet holds nothing: the terminal is
        // gone. A terminal in the editor's mode is readable only with a key
        // in it.
        if (en_attente() == 0) {
            terminal_parti = true;
            return -1;
        }
        ssize_t r = ::read(0, octets + n, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            terminal_parti = true;
            return -1;
        }
        ++n;
        // One character, of one or more bytes in the locale's encoding;
        // bytes that make none are dropped, as the editor's own reader does.
        std::mbstate_t etat{};
        std::size_t k = std::mbrtowc(c, octets, n, &etat);
        if (k == static_cast<std::size_t>(-2) && n < sizeof octets) continue;
        if (k == static_cast<std::size_t>(-1) || k == static_cast<std::size_t>(-2)) {
            n = 0;
            continue;
        }
        if (k == 0) *c = L'\0';
        return 1;
    }
}

void preparer() {
    prendre_jeu_de_caracteres();
    el = el_init("premiers", stdin, stdout, stderr);
    if (!el) return;
    el_set(el, EL_EDITOR, "emacs");
    // The program's own handlers stay in place: a signal interrupts the
    // wait for a key and the reader acts on it.
    el_set(el, EL_SIGNAL, 0);
    el_set(el, EL_PROMPT, donner_invite);
    el_set(el, EL_GETCFN, lire_touche);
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
    origine_lue = ::tcgetattr(0, &origine) == 0;
    if (::pipe2(reveil, O_NONBLOCK | O_CLOEXEC) != 0) reveil[0] = reveil[1] = -1;
    installer(SIGCONT, reprendre);
    installer(SIGTSTP, suspendre);
    installer(SIGWINCH, changer_taille);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        fichier = std::string(home) + "/.premiers_historique";
        charger_historique();
    }
    std::atexit(rendre_terminal);
}

void garder(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!a_garder(s) || s.size() > kLongueur) return;
    // The same line twice in a row is kept once.
    if (!gardees.empty() && gardees.back() == s) return;
    HistEvent ev;
    history(hist, &ev, H_ENTER, s.c_str());
    gardees.push_back(s);
    if (gardees.size() > kGardees) gardees.pop_front();
    // Written at every answer, as the program may end at any question:
    // one line appended, and the file rewritten with what is kept only now
    // and then.
    if (fichier.empty()) return;
    if (a_refaire || lignes_fichier >= 2 * kGardees) {
        reecrire_historique();
        return;
    }
    int fd = ouvrir_historique(O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return;
    s += '\n';
    if (systeme::ecrire_tout(fd, s.data(), s.size())) ++lignes_fichier;
    else a_refaire = true;  // a line cut short: the next answer rewrites
    ::close(fd);
}

}  // namespace

void mode_du_programme(const termios* t) {
    pris = 0;
    if (!t) return;
    mode_pris = *t;
    pris = 1;
}

bool edition_en_service() { return active == 1; }

void reveiller_attente() {
    if (reveil[1] < 0) return;
    int e = errno;
    ssize_t n = ::write(reveil[1], "r", 1);
    (void)n;
    errno = e;
}

int descripteur_reveil() {
    if (reveil[0] < 0) return -1;
    char b[64];
    while (::read(reveil[0], b, sizeof b) > 0) {
    }
    return reveil[0];
}

void fin_au_terminal() {
    if (active != 1) return;
    rendre_terminal();
    if (!au_debut_de_ligne && pret_a_ecrire(1)) {
        ssize_t n = ::write(1, "\n", 1);
        (void)n;
        au_debut_de_ligne = true;
    }
}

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
    en_ligne = 1;
    el_set(el, EL_UNBUFFERED, 1);
    au_debut_de_ligne = invite.empty();
    termios t{};
    if (::tcgetattr(0, &t) == 0) mode_du_programme(&t);
    saut_fait = 0;
    suspendu = 0;
    a_redessiner = 0;
    for (;;) {
        int n = 0;
        abandon = nullptr;
        levee = nullptr;
        terminal_parti = false;
        const char* s = el_gets(el, &n);
        if (levee) {
            std::exception_ptr e = levee;
            levee = nullptr;
            std::rethrow_exception(e);
        }
        if (abandon) {
            // Ctrl-C: the line is abandoned, shown as the terminal shows it.
            rendre_terminal(true);
            std::exception_ptr e = abandon;
            abandon = nullptr;
            std::rethrow_exception(e);
        }
        if (terminal_parti) {
            rendre_terminal();
            return false;
        }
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
            au_debut_de_ligne = true;
            garder(ligne);
            non_montre = en_attente() > 0;
            return true;
        }
    }
}

}  // namespace premiers
