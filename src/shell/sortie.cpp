// The buffered standard output: one buffer, written out with write(2) when it
// fills up or when the program is about to read an answer or to end.
#include "sortie.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "progres.h"

namespace premiers {

Sortie sortie;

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
    if (n_) progres_sortie();
    std::size_t fait = 0;
    while (fait < n_) {
        ssize_t w = ::write(1, buf_ + fait, n_ - fait);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        fait += static_cast<std::size_t>(w);
    }
    n_ = 0;
}

}  // namespace premiers
