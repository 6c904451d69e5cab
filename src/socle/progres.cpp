// The progress line: drawn on standard error once a typed request has run for
// a second, rewritten a few times a second, erased before any other output.
#include "progres.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decimal.h"
#include "lanceur.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

namespace progres_interne {
bool actif = false;
std::atomic<bool> heure{false};
std::int64_t fait = 0;
const NTL::ZZ* fait_grand = nullptr;
bool mesure = false;
std::int64_t rang = -1;
}  // namespace progres_interne

namespace {

// Given by the program at its start.
RelaisTerminal terminal;

using namespace progres_interne;
using horloge = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kTable = "nombres premiers";
constexpr milliseconds kAttente{1000};  // no line for shorter work
constexpr milliseconds kRythme{250};    // between two drawings

// The three standard streams are terminals: checked once, they do not change.
int terminaux = -1;
// A request typed at the terminal is under way, begun at debut.
bool demande = false;
// What a feature waiting for a child awaits, as the line said it last, and
// the words that say how far the wait is, when there are any.
std::string attendu;
std::string (*details)() = nullptr;

const char* quoi = kTable;
NTL::ZZ cible;  // 0: not known
bool par_table_ = false;  // the table's count is the feature's measure
horloge::time_point debut;
bool affiche = false;
horloge::time_point dessin;

// The timer thread: it raises heure every 50 ms while en_cours is set, and
// sleeps otherwise. Its lock and condition are never destroyed, as the
// thread may still wait on them while the program exits.
std::atomic<bool> en_cours{false};
std::mutex* verrou = nullptr;
std::condition_variable* reveil = nullptr;
bool minuterie = false;  // the thread runs

void minuter() {
    std::unique_lock<std::mutex> v(*verrou);
    for (;;) {
        reveil->wait(v, [] { return en_cours.load(); });
        v.unlock();
        std::this_thread::sleep_for(milliseconds(50));
        if (en_cours.load()) heure.store(true, std::memory_order_relaxed);
        v.lock();
    }
}

void lancer_minuterie() {
    if (verrou) {
        std::lock_guard<std::mutex> v(*verrou);
        en_cours = true;
        reveil->notify_one();
        return;
    }
    verrou = new std::mutex;
    reveil = new std::condition_variable;
    en_cours = true;
    if (lancer_detache(minuter)) minuterie = true;
    else heure = true;  // no thread to be had: the clock is looked at on every call
}

// Where the measure stood when first seen in this request, for the
// percentage.
bool mesure_vue = false;
bool vue_propre = false;  // the start was taken from the feature's own measure
NTL::ZZ mesure_depart;

NTL::ZZ mesure_courante() {
    if (!mesure) return NTL::conv<NTL::ZZ>(static_cast<long>(rang));
    if (fait_grand) return *fait_grand;
    return NTL::conv<NTL::ZZ>(static_cast<long>(fait));
}

// Units per second between a start and now, as a whole number.
std::string cadence(double unites, horloge::time_point depuis, horloge::time_point maintenant) {
    double s = std::chrono::duration<double>(maintenant - depuis).count();
    if (s <= 0 || unites < 0) return "";
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", unites / s);
    return b;
}

void ecrire(const std::string& s) { systeme::ecrire_tout(2, s.data(), s.size()); }

// Where the measure and the table count stood a second or so ago (at their
// start before): the rates are those of the last second, which the bursts
// of work in blocks do not make jump from one drawing to the next.
constexpr milliseconds kFenetre{1000};
NTL::ZZ mesure_avant;
horloge::time_point t_mesure_avant;
std::int64_t rang_avant = -1;
horloge::time_point t_rang_avant;
std::int64_t rang_depart = -1;  // the table's count first reported

// x with the given number of decimals, written with a decimal comma: "32,9".
std::string a_virgule(double x, int decimales) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", decimales, x);
    for (char* c = b; *c; ++c)
        if (*c == '.') *c = ',';
    return b;
}

// A share as the lines write it, "32,9 %".
std::string pourcent(const NTL::ZZ& part, const NTL::ZZ& total) {
    double p = 100.0 * NTL::conv<double>(part) / NTL::conv<double>(total);
    return a_virgule(std::clamp(p, 0.0, 100.0), 1) + " %";
}

// How far the measure m stands towards a known target, for both lines that
// say it: the share is counted from 0 when the request started near it, else
// from where it started, which the lines then name; none when m stands
// outside the way from there to the target.
struct Part {
    bool depuis_zero;
    NTL::ZZ origine, cible;
    std::string part;  // "32,9 %", empty when none
};

Part part(const NTL::ZZ& m) {
    Part p;
    p.depuis_zero = mesure_depart * 1000 <= cible;
    p.origine = p.depuis_zero ? NTL::ZZ(0) : mesure_depart;
    p.cible = cible;
    NTL::ZZ total = cible - p.origine, parcouru = m - p.origine;
    if (total > 0 && parcouru >= 0) p.part = pourcent(parcouru, total);
    return p;
}

// The measure against its target, the share counted from the same origin as
// the numbers beside it: "1200 / 3000 (40,0 %)", or, from where it started,
// "426376286 (32,9 % de 400000000 a 480000000)".
std::string avancement(const NTL::ZZ& m) {
    Part p = part(m);
    if (p.part.empty()) return " / " + texte(p.cible);
    if (p.depuis_zero) return " / " + texte(p.cible) + " (" + p.part + ")";
    return " (" + p.part + " de " + texte(p.origine) + " a " + texte(p.cible) + ")";
}

// The list file: its path, and its size when the request began.
const char* liste = nullptr;
std::int64_t taille_depart = -1;

std::int64_t taille_liste() {
    struct stat st;
    if (!liste || ::stat(liste, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// A size on disk, "96 Mo", "1,04 Go".
std::string octets(std::int64_t n) {
    const double x = static_cast<double>(n);
    if (n >= 1000000000) return a_virgule(x / 1e9, 2) + " Go";
    if (n >= 1000000) return a_virgule(x / 1e6, 0) + " Mo";
    return a_virgule(x / 1e3, 0) + " ko";
}

// The line itself, at most largeur characters, for example
//   "rang : 12000000 / 30000000 (40,0 %), 2400000 /s, liste2.txt : 130 Mo",
//   "diviseur : 1299709 / 3162277660 (0,0 %), 5000000 /s, 100000 nombres premiers connus (+98000 /s)".
std::string ligne(horloge::time_point maintenant, std::size_t largeur) {
    NTL::ZZ m = mesure_courante();
    // The feature's target goes with its own measure only.
    bool propre = mesure || par_table_;
    std::string s = std::string(propre ? quoi : kTable) + " : " + texte(m);
    if (propre && cible > 0) s += avancement(m);
    std::string r = cadence(NTL::conv<double>(m - mesure_avant), t_mesure_avant, maintenant);
    if (!r.empty() && r != "0") s += ", " + r + " /s";
    // The table's growth is worth showing beside a measure of the
    // feature's own, once it has grown; its pace while it grows, where the
    // line has room.
    if (mesure && rang_depart >= 0 && rang > rang_depart) {
        s += ", " + std::to_string(rang) + " nombres premiers connus";
        std::string rt = cadence(static_cast<double>(rang - rang_avant), t_rang_avant, maintenant);
        if (rang > rang_avant && !rt.empty() && s.size() + rt.size() + 6 <= largeur) s += " (+" + rt + " /s)";
    }
    // The list's size on disk, once the request makes it grow.
    std::int64_t t = taille_liste();
    if (taille_depart >= 0 && t > taille_depart) {
        const char* nom = std::strrchr(liste, '/');
        s += std::string(", ") + (nom ? nom + 1 : liste) + " : " + octets(t);
    }
    if (maintenant - t_mesure_avant >= kFenetre) {
        mesure_avant = m;
        t_mesure_avant = maintenant;
    }
    if (rang >= 0 && (rang_avant < 0 || maintenant - t_rang_avant >= kFenetre)) {
        rang_avant = rang;
        t_rang_avant = maintenant;
    }
    if (s.size() > largeur) s.resize(largeur);
    return s;
}

// While the line is on the screen the terminal's echo is off: a key typed
// would land on the line and stay behind when it is erased. Its line mode is
// off too, so that the keys reach the editor as they were typed (an arrow
// and then Backspace are not taken for an escape sequence cut short). The
// keys are kept by the terminal all the same and shown by the editor at the
// next question.
tcflag_t coupes = 0;  // the modes turned off, to be given back
cc_t vmin = 1, vtime = 0;

void couper_echo() {
    termios t{};
    if (::tcgetattr(0, &t) != 0 || !(t.c_lflag & ECHO)) return;
    tcflag_t c = t.c_lflag & (ECHO | ICANON);
    vmin = t.c_cc[VMIN];
    vtime = t.c_cc[VTIME];
    t.c_lflag &= ~c;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSANOW, &t) != 0) return;
    coupes = c;
    if (terminal.mode_du_programme) terminal.mode_du_programme(&t);
    if (terminal.frappe_cachee) terminal.frappe_cachee();
}

void rendre_echo() {
    if (!coupes) return;
    if (terminal.mode_du_programme) terminal.mode_du_programme(nullptr);
    termios t{};
    if (::tcgetattr(0, &t) == 0) {
        t.c_lflag |= coupes;
        t.c_cc[VMIN] = vmin;
        t.c_cc[VTIME] = vtime;
        ::tcsetattr(0, TCSANOW, &t);
    }
    coupes = 0;
}

// The window's width; 0 when not known.
std::size_t colonnes() {
    winsize ws{};
    return ::ioctl(2, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

// A line longer than the terminal would wrap, and "\r" could not bring the
// cursor back to its start.
std::size_t largeur() {
    std::size_t c = colonnes();
    return c > 1 ? c - 1 : 79;
}

// The length of the line on the screen. It fitted the window it was drawn
// in; a window narrowed since has folded it over several rows, the cursor
// after its last character, as terminals fold a line on a resize.
std::size_t dessinee = 0;

// Back to the start of the line on the screen, and what follows erased:
// every row it now spans.
std::string retour() {
    std::size_t c = colonnes();
    if (c == 0 || dessinee <= c) return "\r\x1b[K";
    return "\r\x1b[" + std::to_string((dessinee - 1) / c) + "A\x1b[J";
}

void dessiner(horloge::time_point maintenant, const std::string& s) {
    if (!affiche) {
        couper_echo();
        static bool une_fois = (std::atexit(progres_sortie), true);
        (void)une_fois;
    }
    ecrire((affiche ? retour() : std::string("\r")) + s + "\x1b[K");
    affiche = true;
    dessinee = s.size();
    dessin = maintenant;
}

void effacer() {
    if (!affiche) return;
    ecrire(retour());
    affiche = false;
    dessinee = 0;
    rendre_echo();
}

// The window's size changed since the line was drawn: it is drawn again at
// once, to the new width.
bool redessin_du() {
    if (!terminal.taille_changee || !*terminal.taille_changee) return false;
    *terminal.taille_changee = 0;
    return affiche;
}

}  // namespace

void relayer_terminal(const RelaisTerminal& r) { terminal = r; }

namespace progres_interne {

void point() {
    // The calls come at very different paces (a prime computed, a candidate
    // divided, a block of primes taken in): the timer, not their number,
    // says when the clock is looked at.
    if (minuterie) heure.store(false, std::memory_order_relaxed);
    // A measure reported: no wait is under way any more.
    attendu.clear();
    horloge::time_point maintenant = horloge::now();
    if (rang_avant < 0 && rang >= 0) {
        rang_avant = rang_depart = rang;
        t_rang_avant = maintenant;
    }
    // The start of the measure: the feature's own once it reports one, the
    // table's count until then.
    if ((!mesure_vue && (mesure || rang >= 0)) || (mesure_vue && mesure && !vue_propre)) {
        mesure_vue = true;
        vue_propre = mesure;
        mesure_depart = mesure_avant = mesure_courante();
        t_mesure_avant = maintenant;
    }
    if (!mesure_vue || maintenant - debut < kAttente) return;
    if (affiche && maintenant - dessin < kRythme && !redessin_du()) return;
    dessiner(maintenant, ligne(maintenant, largeur()));
}

std::string ligne_d_attente(const std::string& quoi, long secondes, const std::string& details,
                            std::size_t largeur) {
    const std::string temps = " : " + std::to_string(secondes) + " s", indice = ", Ctrl-C pour abandonner";
    // The details' items, in the order of their worth.
    std::vector<std::string> morceaux;
    for (std::size_t i = 0; i < details.size();) {
        std::size_t j = details.find(", ", i);
        if (j == std::string::npos) j = details.size();
        if (j > i) morceaux.push_back(details.substr(i, j - i));
        i = j + 2;
    }
    auto avec = [&](const std::string& tete, std::size_t n) {
        std::string t = tete + temps;
        for (std::size_t i = 0; i < n; ++i) t += ", " + morceaux[i];
        return t + indice;
    };
    std::string t = avec(quoi, morceaux.size());
    if (t.size() <= largeur) return t;
    // Too wide for the window: first the wait's own words cut to their
    // head ("factorisation"), then the last details dropped, so that the
    // share done, the time left and Ctrl-C stay in sight.
    std::size_t fin = quoi.find_first_of(",(");
    std::string tete = quoi.substr(0, fin);
    while (!tete.empty() && tete.back() == ' ') tete.pop_back();
    if (tete.empty()) tete = quoi;
    for (std::size_t n = morceaux.size() + 1; n-- > 0;) {
        t = avec(tete, n);
        if (t.size() <= largeur) return t;
    }
    t.resize(largeur);
    return t;
}

}  // namespace progres_interne

void progres_debut(const char* q, const NTL::ZZ& c, bool par_table) {
    if (!actif) return;
    quoi = q;
    cible = c;
    par_table_ = par_table;
    attendu.clear();
    mesure = false;
    fait_grand = nullptr;
    mesure_vue = false;
    heure = true;
}

void progres_debut(const char* q, std::int64_t c, bool par_table) {
    if (!actif) return;
    progres_debut(q, NTL::conv<NTL::ZZ>(static_cast<long>(c)), par_table);
}

// The origin is the measure reported at once, which point() takes for the
// start as it takes the first one reported.
void progres_debut(const char* q, std::int64_t c, std::int64_t origine, bool par_table) {
    if (!actif) return;
    progres_debut(q, c, par_table);
    if (par_table) {
        rang = origine;
    } else {
        fait = origine;
        mesure = true;
    }
    point();
}

void progres_debut(const char* q, const NTL::ZZ& c, const NTL::ZZ& origine) {
    if (!actif) return;
    progres_debut(q, c);
    static NTL::ZZ depart;
    depart = origine;
    fait_grand = &depart;
    mesure = true;
    point();
}

void progres_depart() {
    if (terminaux < 0) terminaux = ::isatty(0) && ::isatty(1) && ::isatty(2);
    if (!terminaux) return;
    effacer();
    actif = true;
    lancer_minuterie();
    debut = horloge::now();
    quoi = kTable;
    cible = 0;
    par_table_ = false;
    mesure = false;
    fait_grand = nullptr;
    mesure_vue = false;
    rang = -1;
    rang_avant = rang_depart = -1;
    demande = true;
    attendu.clear();
    taille_depart = taille_liste();
    heure = true;
}

// For example "factorisation : 12 s", the time since the request began, then
// the words of the wait's progress where the feature has them, and that
// Ctrl-C stops it.
void progres_attente(const char* q) {
    if (!actif || !heure.load(std::memory_order_relaxed)) return;
    if (minuterie) heure.store(false, std::memory_order_relaxed);
    horloge::time_point maintenant = horloge::now();
    if (maintenant - debut < kAttente) return;
    if (affiche && maintenant - dessin < kRythme && !redessin_du()) return;
    attendu = q;
    long s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(maintenant - debut).count());
    dessiner(maintenant, progres_interne::ligne_d_attente(attendu, s, details ? details() : "", largeur()));
}

void progres_details(std::string (*f)()) { details = f; }

void progres_liste(const char* chemin) { liste = chemin; }

void progres_fin_de_demande() {
    if (!demande) return;
    demande = false;
    double s = std::chrono::duration<double>(horloge::now() - debut).count();
    if (s < 1) return;
    sortie.vider();
    progres_sortie();
    std::string t = std::string(au_debut_de_ligne ? "" : "\n") + "demande terminee en " + duree(s) + "\n";
    ecrire(t);
    au_debut_de_ligne = true;
}

std::string progres_interrompu() {
    if (!demande) return "";
    demande = false;
    std::string s = "apres " + duree(std::chrono::duration<double>(horloge::now() - debut).count());
    if (!attendu.empty()) return s + ", " + attendu;
    if (!mesure_vue) return s;
    NTL::ZZ m = mesure_courante();
    if (!(mesure || par_table_)) return s + ", " + texte(m) + " nombres premiers connus";
    s += ", " + std::string(quoi) + " " + texte(m);
    if (cible <= 0) return s;
    Part p = part(m);
    if (p.part.empty()) return s + " sur " + texte(p.cible);
    if (p.depuis_zero) return s + " sur " + texte(p.cible) + " (" + p.part + " fait)";
    return s + ", de " + texte(p.origine) + " a " + texte(p.cible) + " (" + p.part + " fait)";
}

std::string duree(double secondes) {
    if (secondes < 59.95) return a_virgule(secondes, 1) + " s";
    char b[48];
    long t = std::lround(secondes);
    if (t < 3600) std::snprintf(b, sizeof b, "%ld min %02ld s", t / 60, t % 60);
    else std::snprintf(b, sizeof b, "%ld h %02ld min %02ld s", t / 3600, t / 60 % 60, t % 60);
    return b;
}

void progres_effacer() { effacer(); }

// Also at exit, which may come from a signal while the line is shown. Called
// at every writing out of standard output: a flag test while no line may be
// drawn, as neither the line nor the timer runs then.
void progres_sortie() {
    if (!actif) return;
    effacer();
    actif = false;
    en_cours = false;
}

}  // namespace premiers
