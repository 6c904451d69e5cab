// The console input reader: writes a prompt, reads one answer word, checks it
// against the rules of its mode and asks again until an answer is accepted.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "chiffres.h"
#include "edition.h"
#include "etat.h"
#include "progres.h"
#include "refus.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

namespace {

// Standard input, read through one buffer of our own.
char ebuf[1 << 16];
std::size_t edeb = 0, efin = 0;

// At a terminal, the last line of the prompt, which the editor writes itself
// (it may write it again as it redraws the line), its tabs made blanks: it
// stands at the start of a line, the tab stops every eight columns. Once
// shown, the lines that follow in the same read attempt come with nothing
// before them, as the terminal shows them without the editor.
std::string invite;
bool invite_due = false;  // invite is still to be shown, by the editor
// A typed line longer than ebuf, given out in pieces.
std::string ligne;
std::size_t dans_ligne = 0;

using octets::blanc;

// What is left of the lines read is dropped: the question is abandoned.
void oublier_saisie() {
    edeb = efin = 0;
    ligne.clear();
    dans_ligne = 0;
    invite.clear();
    invite_due = false;
}

// A signal received while the program waits for an answer. At a terminal,
// Ctrl-C abandons the question, and the dialogue with it, as it abandons a
// request under way; elsewhere it ends the program, as the others do.
void signal_en_attente() {
    if (!signal_recu) return;
    if (signal_recu == SIGINT && edition_en_service()) {
        signal_recu = 0;
        oublier_saisie();
        throw Abandon{true};
    }
    terminer(128 + signal_recu);
}

// Whether a line holds only blanks.
bool vide(const std::string& s) {
    for (char c : s)
        if (!blanc(static_cast<unsigned char>(c))) return false;
    return true;
}

// Fills ebuf from the rest of the edited line. The caller's ebuf is empty.
void prendre_ligne() {
    std::size_t m = std::min(ligne.size() - dans_ligne, sizeof ebuf);
    std::memcpy(ebuf, ligne.data() + dans_ligne, m);
    dans_ligne += m;
    edeb = 0;
    efin = m;
}

// The next byte of standard input, or -1 at its end. A signal that arrives
// while the program waits acts as signal_en_attente says.
int octet() {
    if (edeb == efin) {
        if (dans_ligne < ligne.size()) {
            prendre_ligne();
        } else if (edition_active() && (invite_due || !deja_tape())) {
            ligne.clear();
            dans_ligne = 0;
            if (!lire_ligne(invite, ligne)) return -1;
            // A line of blanks answers nothing: the prompt is drawn again
            // for the next one.
            if (!vide(ligne)) {
                invite.clear();
                invite_due = false;
            }
            // The line was typed and ended here: the cursor is at the start
            // of a fresh line, where the work it asks for may show progress.
            progres_depart();
            prendre_ligne();
        } else {
            // A read that a signal interrupts goes back to the wait, which
            // acts on the signal.
            ssize_t n = systeme::repeter([] {
                attendre_entree();
                return ::read(0, ebuf, sizeof ebuf);
            });
            signal_en_attente();
            if (n <= 0) return -1;
            edeb = 0;
            efin = static_cast<std::size_t>(n);
            if (edition_active()) garder_lignes(ebuf, efin);
        }
    }
    return static_cast<unsigned char>(ebuf[edeb++]);
}

// Whether the bytes already read hold the start of a word.
bool mot_en_attente() {
    for (std::size_t q = edeb; q < efin; ++q)
        if (!blanc(static_cast<unsigned char>(ebuf[q]))) return true;
    for (std::size_t q = dans_ligne; q < ligne.size(); ++q)
        if (!blanc(static_cast<unsigned char>(ligne[q]))) return true;
    return false;
}

// Writes the prompt. At a terminal, when the answer is still to be typed, its
// last line is kept for the editor.
void ecrire_invite(const char* chaine) {
    invite.clear();
    invite_due = false;
    // Lines typed while the program was busy are on the screen already, the
    // prompt is written after them as it is without the editor.
    if (edition_active() && !mot_en_attente() && !deja_tape()) {
        // Only blanks are left: the next word starts on a line still to come.
        invite_due = true;
        edeb = efin = 0;
        dans_ligne = ligne.size();
        const char* fin_ligne = std::strrchr(chaine, '\n');
        int tete = fin_ligne ? static_cast<int>(fin_ligne - chaine) + 1 : 0;
        for (a = 0; a < tete; ++a) sortie << chaine[a];
        for (; a < l; ++a) {
            if (chaine[a] == '\t') invite.append(8 - invite.size() % 8, ' ');
            else invite += chaine[a];
        }
        return;
    }
    for (a = 0; a < l; ++a) sortie << chaine[a];
}

// One read attempt: the prompt, then one word into entree. Returns false for
// a word too long for entree (it is read to its end and dropped). At the end
// of standard input the program ends, as choice 0 does.
bool lire_mot(const char* chaine) {
    ecrire_invite(chaine);
    sortie.vider();
    int c;
    do c = octet();
    while (c >= 0 && blanc(c));
    if (c < 0) terminer(1);
    int n = 0;
    bool long_ = false;
    while (c >= 0 && !blanc(c)) {
        if (n < 199) entree[n++] = static_cast<char>(c);
        else long_ = true;
        c = octet();
    }
    entree[n] = 0;
    l1 = n;
    return !long_;
}

// Optional "+", then digits without a leading zero, value not zero; the
// value must fit in 64 bits when v is given, else it goes to z.
bool entier_positif(std::int64_t* v, ZZ* z) {
    a = 0;
    if (valtest(entree[0]) == 0 || valtest1 == -1) return false;
    if (entree[0] == '+') a = 1;
    if (a >= l1 || entree[a] == '0') return false;
    std::uint64_t x = 0;
    ZZ grand;
    for (a1 = 0; a < l1; ++a, ++a1) {
        if (valtest(entree[a]) == 0 || entree[a] == '+' || entree[a] == '-') return false;
        if (v) {
            if (x > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                     static_cast<std::uint64_t>(valtest1)) / 10)
                return false;
            x = x * 10 + static_cast<std::uint64_t>(valtest1);
        } else {
            grand = grand * 10 + valtest2;
        }
    }
    if (v) *v = static_cast<std::int64_t>(x);
    else *z = grand;
    return true;
}

// Mode 7 after its "=": "0", or an optionally signed digit string without a
// leading zero, whose size fits in 64 bits.
bool entier_signe(std::int64_t* v) {
    if (l1 == 1 && entree[0] == '0') {
        *v = 0;
        return true;
    }
    a = 0;
    bool moins = false;
    if (valtest(entree[0]) == 0) return false;
    if (entree[0] == '+' || entree[0] == '-') {
        moins = entree[0] == '-';
        a = 1;
    }
    if (a >= l1 || entree[a] == '0') return false;
    std::uint64_t x = 0;
    for (; a < l1; ++a) {
        if (valtest(entree[a]) == 0 || entree[a] == '+' || entree[a] == '-') return false;
        if (x > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                 static_cast<std::uint64_t>(valtest1)) / 10)
            return false;
        x = x * 10 + static_cast<std::uint64_t>(valtest1);
    }
    *v = moins ? -static_cast<std::int64_t>(x) : static_cast<std::int64_t>(x);
    return true;
}

// The integers a question of modes 4 and 11 accepts, unless it says others.
constexpr std::int64_t kPlusGrand = std::numeric_limits<std::int64_t>::max();

// What a mode accepts, as the refusal says it; plus_petit and plus_grand
// bound the integers of modes 4 and 11.
std::string attendu(int cas, std::int64_t plus_petit = 1, std::int64_t plus_grand = kPlusGrand) {
    switch (cas) {
        case 1: return "0 ou 1 attendu";
        case 6:
        case 8: return "chiffre de 0 a 5 attendu";
        case 10: return "chiffre de 0 a 3 attendu";
        case 9: return "entier positif d'au plus 199 chiffres attendu";
        case 7:
            return np > 2 ? "K, -K, =K, =-K, * ou 0 attendu (K entier de 1 a 9223372036854775807)"
                          : "K, -K, =K, =-K ou 0 attendu (K entier de 1 a 9223372036854775807)";
        default: return "entier de " + std::to_string(plus_petit) + " a " + std::to_string(plus_grand) + " attendu";
    }
}

int lire_reponse(int cas, char* chaine, std::int64_t plus_petit, std::int64_t plus_grand);

}  // namespace

int valtest(char caract1) {
    valtest1 = 0;
    valtest2 = 0;
    if (octets::chiffre(caract1)) valtest1 = caract1 - '0';
    else if (caract1 == '+') valtest1 = 1;
    else if (caract1 == '-') valtest1 = -1;
    else return 0;
    valtest2 = valtest1;
    return 1;
}

void attendre_entree(bool pour_redessin) {
    // One wait a round; a round that a signal interrupted, with nothing to
    // act on, is waited again.
    systeme::repeter([pour_redessin] {
        // The signals stay blocked from the test of the flags until the
        // wait begins, so that one arriving in between is not missed.
        sigset_t bloques, avant;
        sigemptyset(&bloques);
        sigaddset(&bloques, SIGINT);
        sigaddset(&bloques, SIGTERM);
        sigaddset(&bloques, SIGHUP);
        sigaddset(&bloques, SIGCONT);
        sigprocmask(SIG_BLOCK, &bloques, &avant);
        int pr = 0;
        // A handler may run on another thread, and after the test of its
        // flag: it also writes to a pipe the wait watches.
        int reveil = descripteur_reveil();
        bool attendu = !signal_recu && !(pour_redessin && a_redessiner);
        if (attendu) {
            pollfd pf[2] = {{0, POLLIN, 0}, {reveil, POLLIN, 0}};
            pr = ::ppoll(pf, reveil >= 0 ? 2 : 1, nullptr, &avant);
            if (pr > 0 && !(pf[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                pr = -1;
                errno = EINTR;
            }
        }
        int e = errno;
        sigprocmask(SIG_SETMASK, &avant, nullptr);
        signal_en_attente();
        if (pour_redessin && a_redessiner) return 0;
        if (attendu && pr < 0 && e == EINTR) {
            errno = EINTR;
            return -1;
        }
        return 0;
    });
}

void expliquer_refus(const std::string& attendu) {
    static const bool erreur_au_terminal = ::isatty(2);
    if (!edition_en_service() || !erreur_au_terminal) return;
    // After the text written so far, on a line of its own.
    sortie.vider();
    progres_effacer();
    std::string refus = (au_debut_de_ligne ? "" : "\n") + attendu + "\n";
    systeme::ecrire_tout(2, refus.data(), refus.size());
    au_debut_de_ligne = true;
}

int controle(int cas, char* chaine) { return lire_reponse(cas, chaine, 1, kPlusGrand); }

std::int64_t entier_entre(char* chaine, std::int64_t plus_petit, std::int64_t plus_grand) {
    lire_reponse(4, chaine, plus_petit, plus_grand);
    while (valeur < plus_petit || valeur > plus_grand) {
        expliquer_refus(attendu(4, plus_petit, plus_grand));
        lire_reponse(4, chaine, plus_petit, plus_grand);
    }
    return valeur;
}

namespace {

// controle, the refusals of modes 4 and 11 naming the integers from
// plus_petit to plus_grand.
int lire_reponse(int cas, char* chaine, std::int64_t plus_petit, std::int64_t plus_grand) {
    // Words left over on a line already read are the following answers,
    // whatever standard input is: a terminal, a pipe or a file of answers.
    refaire = 1;
    l = static_cast<int>(std::strlen(chaine));
    voir = 0;
    while (refaire == 1) {
        bool sans_refus = false;
        if (lire_mot(chaine)) switch (cas) {
            case 1:
            case 6:
            case 8:
            case 10: {
                char dernier = cas == 1 ? '1' : cas == 10 ? '3' : '5';
                if (l1 == 1 && entree[0] >= '0' && entree[0] <= dernier) {
                    valtest(entree[0]);
                    valeur2 = static_cast<int>(valtest1);
                    refaire = 0;
                }
                break;
            }
            case 4:
            case 11:
                if (entier_positif(&valeur, nullptr)) refaire = 0;
                break;
            case 9:
                if (entier_positif(nullptr, &valeur0)) refaire = 0;
                break;
            case 7: {
                if (l1 == 1 && entree[0] == '*' && np > 2) {
                    voir = 1;
                    return 0;
                }
                if (entree[0] == '=') {
                    un = 1;
                    std::memmove(entree, entree + 1, static_cast<std::size_t>(l1));
                    l1 -= 1;
                    // A lone "=" is no mistake: its rank follows.
                    if (l1 == 0) {
                        sans_refus = true;
                        break;
                    }
                }
                if (entier_signe(&valeur)) refaire = 0;
                break;
            }
            default:
                refaire = 0;
        }
        if (refaire == 1 && !sans_refus) expliquer_refus(attendu(cas, plus_petit, plus_grand));
    }
    return 0;
}

}  // namespace

}  // namespace premiers
