// The console input reader: writes a prompt, reads one answer word, checks it
// against the rules of its mode and asks again until an answer is accepted.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "etat.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

char message[200];
char entree[200];
int valeur2 = 0;
std::int64_t valeur = 0;
ZZ valeur0;
int voir = 0, un = 0;
int refaire = 0, l = 0, l1 = 0, a = 0, a1 = 0;
std::int64_t valtest1 = 0;
ZZ valtest2;

namespace {

// Standard input, read through one buffer of our own.
char ebuf[1 << 16];
std::size_t edeb = 0, efin = 0;

// The next byte of standard input, or -1 at its end. A signal that arrives
// while the program waits ends it (SIGINT with status 130).
int octet() {
    if (edeb == efin) {
        for (;;) {
            // The signals stay blocked from the test of the flag until the
            // wait begins, so that one arriving in between is not missed.
            sigset_t bloques, avant;
            sigemptyset(&bloques);
            sigaddset(&bloques, SIGINT);
            sigaddset(&bloques, SIGTERM);
            sigaddset(&bloques, SIGHUP);
            sigprocmask(SIG_BLOCK, &bloques, &avant);
            if (signal_recu) terminer(128 + signal_recu);
            pollfd pf{0, POLLIN, 0};
            int pr = ::ppoll(&pf, 1, nullptr, &avant);
            sigprocmask(SIG_SETMASK, &avant, nullptr);
            if (pr < 0 && errno == EINTR) continue;
            ssize_t n = ::read(0, ebuf, sizeof ebuf);
            if (n < 0 && errno == EINTR) continue;
            if (signal_recu) terminer(128 + signal_recu);
            if (n <= 0) return -1;
            edeb = 0;
            efin = static_cast<std::size_t>(n);
            break;
        }
    }
    return static_cast<unsigned char>(ebuf[edeb++]);
}

bool blanc(int c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// One read attempt: the prompt, then one word into entree. Returns false for
// a word too long for entree (it is read to its end and dropped). At the end
// of standard input the program ends, as choice 0 does.
bool lire_mot(const char* chaine) {
    for (a = 0; a < l; ++a) sortie << chaine[a];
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

}  // namespace

int valtest(char caract1) {
    valtest1 = 0;
    valtest2 = 0;
    if (caract1 >= '0' && caract1 <= '9') valtest1 = caract1 - '0';
    else if (caract1 == '+') valtest1 = 1;
    else if (caract1 == '-') valtest1 = -1;
    else return 0;
    valtest2 = valtest1;
    return 1;
}

int controle(int cas, char* chaine) {
    // Type-ahead is kept where standard input cannot be repositioned (a
    // terminal, a pipe); a regular file is skipped to its end.
    if (::lseek(0, 0, SEEK_END) >= 0) edeb = efin = 0;
    refaire = 1;
    l = static_cast<int>(std::strlen(chaine));
    voir = 0;
    while (refaire == 1) {
        if (!lire_mot(chaine)) continue;
        switch (cas) {
            case 1:
            case 6:
            case 8:
            case 10: {
                char plus_grand = cas == 1 ? '1' : cas == 10 ? '3' : '5';
                if (l1 == 1 && entree[0] >= '0' && entree[0] <= plus_grand) {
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
                    if (l1 == 0) break;
                }
                if (entier_signe(&valeur)) refaire = 0;
                break;
            }
            default:
                refaire = 0;
        }
    }
    return 0;
}

}  // namespace premiers
