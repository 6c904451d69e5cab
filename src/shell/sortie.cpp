// The buffered standard output: one buffer, written out with write(2) when it
// fills up or when the program is about to read an answer or to end.
#include "sortie.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "progres.h"

#include "signaux.h"

namespace premiers {

Sortie sortie;
bool au_debut_de_ligne = true;

bool pret_a_ecrire(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, 200);
    while (r < 0 && errno == EINTR);
    return r > 0;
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
    std::size_t fait = 0;
    while (fait < n_) {
        if (fin_ && !pret_a_ecrire(1)) break;
        ssize_t w = ::write(1, buf_ + fait, n_ - fait);
        if (w < 0 && errno != EINTR) break;
        if (w > 0) fait += static_cast<std::size_t>(w);
        // A write cut short by a signal: one that ends the program must not
        // wait for a reader that may never take the rest.
        if (!fin_ && (signal_recu == SIGTERM || signal_recu == SIGHUP)) {
            n_ = 0;
            terminer(128 + signal_recu);
        }
    }
    n_ = 0;
}

void Sortie::finir() {
    fin_ = true;
    vider();
}

}  // namespace premiers
