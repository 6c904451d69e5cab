// The buffered standard output: one buffer, written out with write(2) when it
// fills up or when the program is about to read an answer or to end.
#include "sortie.h"

#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <sstream>

#include "progres.h"

#include "signaux.h"
#include "systeme.h"

namespace premiers {

Sortie sortie;
bool au_debut_de_ligne = true;

bool pret_a_ecrire(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return systeme::repeter([&] { return ::poll(&p, 1, 200); }) > 0;
}

int chiffres(std::int64_t x, char* buf) {
    return static_cast<int>(std::to_chars(buf, buf + 20, x).ptr - buf);
}

Sortie& Sortie::operator<<(std::int64_t x) {
    if (kTaille - n_ < 20) vider();
    n_ += chiffres(x, buf_ + n_);
    return *this;
}

Sortie& Sortie::operator<<(const NTL::ZZ& z) {
    std::ostringstream o;
    o << z;
    return *this << std::string_view(o.str());
}

Sortie& Sortie::ecrire_long(std::string_view s) {
    while (!s.empty()) {
        if (n_ == kTaille) vider();
        std::size_t m = std::min(s.size(), kTaille - n_);
        std::memcpy(buf_ + n_, s.data(), m);
        n_ += m;
        s.remove_prefix(m);
    }
    return *this;
}

void Sortie::vider() {
    if (n_) {
        progres_sortie();
        au_debut_de_ligne = buf_[n_ - 1] == '\n';
    }
    // After each write, a signal that ends the program must not wait for a
    // reader that may never take the rest. At the end, the reader gets a
    // moment before each write, no more.
    auto fin_demandee = [this] {
        if (!fin_ && (signal_recu == SIGTERM || signal_recu == SIGHUP)) {
            n_ = 0;
            terminer(128 + signal_recu);
        }
    };
    if (n_ > 0 && (!fin_ || pret_a_ecrire(1))) {
        std::size_t fait = systeme::ecrire_entre(1, buf_, n_, [&] {
            fin_demandee();
            return !fin_ || pret_a_ecrire(1);
        });
        if (fait == n_) fin_demandee();
    }
    n_ = 0;
}

void Sortie::finir() {
    fin_ = true;
    vider();
}

}  // namespace premiers
