// Standard output, fully buffered: texts and numbers are gathered and written
// out when the buffer is full, before every read of an answer and at exit.
#pragma once

#include <NTL/ZZ.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace premiers {

class Sortie {
public:
    static constexpr std::size_t kTaille = 1 << 18;

    Sortie& operator<<(std::string_view s) {
        if (s.size() > kTaille - n_) return ecrire_long(s);
        std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    Sortie& operator<<(const char* s) { return *this << std::string_view(s); }
    Sortie& operator<<(char c) {
        if (n_ == kTaille) vider();
        buf_[n_++] = c;
        return *this;
    }
    Sortie& operator<<(std::int64_t x);
    Sortie& operator<<(int x) { return *this << static_cast<std::int64_t>(x); }
    Sortie& operator<<(const NTL::ZZ& z);

    // Writes out what is gathered. A failed write (the reader went away)
    // drops the text: nothing the program keeps depends on it. SIGTERM or
    // SIGHUP received while a write waits on its reader (a paused terminal)
    // ends the program.
    void vider();
    // The last writing out, at the end of the program on a signal: a reader
    // that takes nothing for a moment loses the rest.
    void finir();

private:
    Sortie& ecrire_long(std::string_view s);
    char buf_[kTaille];
    std::size_t n_ = 0;
    bool fin_ = false;
};

extern Sortie sortie;

// As far as the program knows, the cursor stands at the start of a line: the
// last text written out ends with a line end, or a line has just been typed.
extern bool au_debut_de_ligne;

// True when a write to fd would not wait, or stops waiting within a moment.
bool pret_a_ecrire(int fd);

// Decimal digits of x into buf (at least 20 bytes); returns their count.
int chiffres(std::int64_t x, char* buf);

}  // namespace premiers
