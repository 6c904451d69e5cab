// Buffered reading and appending on the prime list file, through one file
// descriptor; entries are parsed and formatted here and nowhere else.
#include "fichier_liste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "chiffres.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

namespace {
constexpr std::size_t kLecture = 1 << 20;
constexpr std::size_t kEcriture = 1 << 20;
constexpr std::uint64_t kHuit = 100000000;
// The eight decimal digits of w (below 10^8), leading zeros included, as
// values 0 to 9 one a byte, the last digit in the lowest byte.
inline std::uint64_t chiffres_huit(std::uint32_t w) {
    std::uint64_t d = 0;
    for (int e = 0; e < 8; ++e) {
        d |= static_cast<std::uint64_t>(w % 10) << (8 * e);
        w /= 10;
    }
    return d;
}

// The digits of every gap worth adding that way.
constexpr std::int64_t kNbEcarts = 4096;
struct Ecarts {
    std::uint64_t d[kNbEcarts];
    Ecarts() {
        for (std::int64_t g = 0; g < kNbEcarts; ++g) d[g] = chiffres_huit(static_cast<std::uint32_t>(g));
    }
};
const Ecarts ecarts;

using octets::blanc;
}  // namespace

bool FluxListe::ouvrir(const char* chemin) {
    fermer();
    pas_ordinaire_ = false;
    lecture_seule_ = false;
    // Appends go to the file's end as it is at the moment of each write:
    // none can land past it, leaving a stretch of NUL bytes, when another
    // program cuts the file under the run.
    fd_ = ::open(chemin, O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0 && (errno == EROFS || errno == EACCES || errno == EPERM || errno == ETXTBSY)) {
        fd_ = ::open(chemin, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        lecture_seule_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        // A folder cannot be opened for writing; it is no regular file either.
        struct stat st;
        pas_ordinaire_ = errno == EISDIR || (::stat(chemin, &st) == 0 && !S_ISREG(st.st_mode));
        return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        pas_ordinaire_ = true;
        return false;
    }
    rbuf_.resize(kLecture);
    lu_ = 0;
    pl_ = tl_ = 0;
    wbuf_.resize(kEcriture + 2 * sizeof dec_);
    nw_ = 0;
    fin_ = -1;
    entrees_ = nattente_ = 0;
    limite_ = -1;
    echec_ = lecture_seule_;
    plein_ = false;
    change_ = false;
    tete_.clear();
    return true;
}

void FluxListe::retenir_tete(std::int64_t n) {
    tete_.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, kTete)), '\0');
    tete_.resize(systeme::lire_tout_a(fd_, tete_.data(), tete_.size(), 0));
}

bool FluxListe::tete_intacte() const {
    if (tete_.empty() || fd_ < 0) return true;
    char b[kTete];
    return systeme::lire_tout_a(fd_, b, tete_.size(), 0) == tete_.size() && std::memcmp(b, tete_.data(), tete_.size()) == 0;
}

std::int64_t FluxListe::taille_sur_disque() const {
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

void FluxListe::reprendre() {
    if (fd_ < 0) return;
    nw_ = 0;
    nattente_ = 0;
    fin_ = -1;
    lu_ = 0;
    pl_ = tl_ = 0;
    dernier_ = -1;
    grand_ = -1;
    echec_ = lecture_seule_;
    plein_ = false;
    change_ = false;
    tete_.clear();
}

void FluxListe::fermer() {
    if (fd_ < 0) return;
    ecrire_attente();
    ::close(fd_);
    fd_ = -1;
}

void FluxListe::lire_depuis(std::int64_t off) {
    // Keep the buffer when the offset falls inside it.
    if (off >= lu_ && off <= lu_ + static_cast<std::int64_t>(tl_)) {
        pl_ = static_cast<std::size_t>(off - lu_);
        return;
    }
    lu_ = off;
    pl_ = tl_ = 0;
}

bool FluxListe::remplir() {
    // Move the unread tail to the front, then read behind it.
    if (nw_ > 0) ecrire_attente();
    if (pl_ > 0) {
        std::size_t reste = tl_ - pl_;
        if (reste > 0) std::memmove(rbuf_.data(), rbuf_.data() + pl_, reste);
        lu_ += static_cast<std::int64_t>(pl_);
        tl_ = reste;
        pl_ = 0;
    }
    if (tl_ == rbuf_.size()) return false;  // only a run of digits too long for an entry fills it
    ssize_t n = systeme::repeter(
        [&] { return ::pread(fd_, rbuf_.data() + tl_, rbuf_.size() - tl_, lu_ + static_cast<std::int64_t>(tl_)); });
    if (n <= 0) return false;
    tl_ += static_cast<std::size_t>(n);
    return true;
}

FluxListe::Lu FluxListe::lire_nombre(std::int64_t& x) {
    if (fd_ < 0) return kAbime;
    {
        // Most entries lie well inside the buffer: the digits and the byte
        // behind them are then read with no check of the buffer's end.
        const char* b = rbuf_.data();
        std::size_t q = pl_;
        while (q < tl_ && blanc(b[q])) ++q;
        if (tl_ - q >= 24) {
            // The digits eight bytes at a time, all inside the buffer.
            pl_ = q;
            std::uint64_t v;
            const unsigned n = octets::lire_24(b + q, v);
            if (n > octets::kChiffresMax) return kAbime;
            q += n;
            // At most 19 digits, so v did not wrap; then white space.
            if (n == 0 || !blanc(b[q]) ||
                v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return kAbime;
            x = static_cast<std::int64_t>(v);
            pl_ = q;
            return kNombre;
        }
    }
    // Near the end of the buffer: white space first.
    for (;;) {
        while (pl_ < tl_ && blanc(rbuf_[pl_])) ++pl_;
        if (pl_ < tl_) break;
        if (!remplir()) return kFin;
    }
    // Then an unbroken run of digits, ended by white space or the end of the
    // file; make sure the whole run is in the buffer before parsing it.
    std::size_t q = pl_;
    for (;;) {
        while (q < tl_ && octets::chiffre(rbuf_[q])) ++q;
        if (q < tl_) break;
        std::size_t d = q - pl_;
        if (d > 19) return kAbime;
        bool encore = remplir();  // may move the unread bytes to the front
        q = pl_ + d;
        if (!encore) break;
    }
    std::size_t n = q - pl_;
    if (n == 0 || n > 19) return kAbime;
    if (q < tl_ && !blanc(rbuf_[q])) return kAbime;
    u64 v = 0;
    octets::lire_decimal(rbuf_.data() + pl_, n, v);
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return kAbime;
    x = static_cast<std::int64_t>(v);
    pl_ = q;
    return kNombre;
}

std::int64_t FluxListe::apres_blancs(std::int64_t off) {
    lire_depuis(off);
    for (;;) {
        while (pl_ < tl_ && blanc(rbuf_[pl_])) ++pl_;
        if (pl_ < tl_ || !remplir()) return position();
    }
}

bool FluxListe::blanc_avant(std::int64_t off) {
    if (off <= 0) return true;
    char c;
    return systeme::repeter([&] { return ::pread(fd_, &c, 1, off - 1); }) == 1 && blanc(c);
}

std::int64_t FluxListe::taille() {
    if (fin_ < 0) {
        struct stat st;
        fin_ = (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? st.st_size : 0;
    }
    return fin_ + static_cast<std::int64_t>(nw_);
}

bool FluxListe::tronquer(std::int64_t off) {
    ecrire_attente();
    if (fd_ < 0) return false;
    // A cut never lengthens the file: one that another program made shorter
    // than off would get a stretch of NUL bytes.
    if (taille_sur_disque() < off) {
        change_ = true;
        echec_ = true;
        return false;
    }
    if (::ftruncate(fd_, off) != 0) return false;
    if (static_cast<std::int64_t>(tete_.size()) > off) tete_.resize(static_cast<std::size_t>(off));
    fin_ = off;
    // Drop read-ahead bytes beyond the cut.
    if (lu_ + static_cast<std::int64_t>(tl_) > off) {
        tl_ = off > lu_ ? static_cast<std::size_t>(off - lu_) : 0;
        if (pl_ > tl_) pl_ = tl_;
    }
    return true;
}

void FluxListe::ajouter(std::int64_t p) {
    if (echec_ || fd_ < 0) return;
    if (p >= static_cast<std::int64_t>(kHuit)) {
        // The digits above the last eight change once in a long while: they
        // are copied as they were, the last eight written behind them.
        char* o = wbuf_.data() + nw_;
        std::memcpy(o, dhaut_, 24);
        std::int64_t ecart = p - grand_;
        std::uint64_t s = 0;
        bool fait = false;
        if (grand_ >= 0 && ecart > 0 && ecart < kNbEcarts) {
            // The gap added to the last eight digits, one digit a byte (the
            // last digit in the lowest byte). With 246 added to every byte,
            // a digit sum of ten or more carries into the next byte by
            // itself; the bytes that did not carry get their 246 back.
            constexpr std::uint64_t kBiais = 0xF6F6F6F6F6F6F6F6ull;
            std::uint64_t t = bas_ + ecarts.d[ecart];  // bytes at most 18
            s = t + kBiais;
            // A carry out of the first digit changes the high digits.
            if (s >= t) {
                std::uint64_t sorties = (s ^ t ^ kBiais) >> 8;  // bit 8i: byte i carried
                s -= (~sorties & 0x0101010101010101ull) * 0xF6;
                fait = true;
            }
        }
        if (!fait) {
            std::uint64_t h = static_cast<std::uint64_t>(p) / kHuit;
            std::uint32_t b = static_cast<std::uint32_t>(static_cast<std::uint64_t>(p) - h * kHuit);
            if (h != haut_) {
                nhaut_ = chiffres(static_cast<std::int64_t>(h), dhaut_);
                haut_ = h;
                std::memcpy(o, dhaut_, 24);
            }
            s = chiffres_huit(b);
        }
        bas_ = s;
        grand_ = p;
        s = __builtin_bswap64(s) | 0x3030303030303030ull;
        std::memcpy(o + nhaut_, &s, 8);
        o[nhaut_ + 8] = ' ';
        nw_ += static_cast<std::size_t>(nhaut_) + 9;
        ++nattente_;
        if (nw_ >= kEcriture) ecrire_attente();
        return;
    }
    // The entry goes in as a whole block copied from dec_: what lies behind
    // its blank is overwritten by the next entry, or never written out. The
    // block is copied before dec_ changes, so that it is read long after it
    // was last written.
    char* o = wbuf_.data() + nw_;
    std::memcpy(o, dec_, sizeof dec_);
    std::int64_t ecart = p - dernier_;
    if (dernier_ >= 0 && ecart > 0 && ecart < (1 << 20)) {
        // Add the gap to the digits of the last entry, from the right, in
        // both copies.
        std::uint32_t retenue = static_cast<std::uint32_t>(ecart);
        int e = ndec_ - 1;
        while (retenue != 0) {
            if (e < 0) {
                // One more digit in front.
                std::memmove(dec_ + 1, dec_, static_cast<std::size_t>(ndec_) + 1);
                dec_[0] = '0';
                ++ndec_;
                e = 0;
                std::memcpy(o, dec_, sizeof dec_);
            }
            std::uint32_t c = static_cast<std::uint32_t>(dec_[e] - '0') + retenue % 10;
            retenue /= 10;
            if (c >= 10) {
                c -= 10;
                ++retenue;
            }
            dec_[e] = o[e] = static_cast<char>('0' + c);
            --e;
        }
    } else {
        ndec_ = chiffres(p, dec_);
        dec_[ndec_] = ' ';
        std::memcpy(o, dec_, sizeof dec_);
    }
    dernier_ = p;
    nw_ += static_cast<std::size_t>(ndec_) + 1;
    ++nattente_;
    if (nw_ >= kEcriture) ecrire_attente();
}

void FluxListe::ajouter_blanc() {
    if (echec_ || fd_ < 0) return;
    wbuf_[nw_++] = ' ';
}

bool FluxListe::ecrire_attente() {
    if (nw_ == 0) return !echec_;
    bool ok = ecrire_octets(wbuf_.data(), nw_, nattente_);
    nattente_ = 0;
    nw_ = 0;
    return ok;
}

bool FluxListe::ecrire_octets(const char* d, std::size_t n, std::int64_t entrees) {
    if (echec_ || fd_ < 0) return false;
    taille();
    const std::int64_t debut = fin_;  // the bytes go right behind what was written
    if (limite_ >= 0 && debut + static_cast<std::int64_t>(n) > limite_) {
        // Only the whole entries within the limit; every entry ends in a blank.
        std::size_t q = limite_ > debut ? static_cast<std::size_t>(limite_ - debut) : 0;
        while (q > 0 && d[q - 1] != ' ') --q;
        std::int64_t entieres = 0;
        for (std::size_t e = 0; e < q; ++e)
            if (d[e] == ' ' && e > 0 && d[e - 1] != ' ') ++entieres;
        bool ok = q == 0 || ecrire_octets(d, q, entieres);
        plein_ = ok;
        echec_ = true;
        return false;
    }
    // The file must still end where this stream's last write left it, and
    // begin as it did: one that another program cut, lengthened or wrote
    // over is no longer written to.
    if (taille_sur_disque() != debut || !tete_intacte()) {
        change_ = true;
        echec_ = true;
        return false;
    }
    const std::size_t fait = systeme::par_appels(n, [&](std::size_t f) { return ::write(fd_, d + f, n - f); });
    const std::int64_t apres = taille_sur_disque();
    if (apres != debut + static_cast<std::int64_t>(fait) || !tete_intacte()) {
        // Changed during the write. Where the head was written over and the
        // file still ends with these very bytes, they go again: that file is
        // left as the other program made it. Bytes it wrote over them stay.
        // What a cut left is for the run to look at.
        fin_ = -1;
        if (apres == debut + static_cast<std::int64_t>(fait) && fait > 0 && !tete_intacte()) {
            std::vector<char> relu(fait);
            if (systeme::lire_tout_a(fd_, relu.data(), fait, static_cast<off_t>(debut)) == fait &&
                std::memcmp(relu.data(), d, fait) == 0 && ::ftruncate(fd_, debut) == 0)
                fin_ = debut;
        }
        change_ = true;
        echec_ = true;
        return false;
    }
    if (fait < n) {
        // The whole entries of this batch that reached the file stay; a
        // partial last one is cut, so the file holds only whole entries.
        std::size_t garde = 0;
        std::int64_t entieres = 0;
        for (std::size_t q = 0; q < fait; ++q) {
            if (d[q] == ' ') {
                garde = q + 1;
                if (q > 0 && d[q - 1] != ' ') ++entieres;
            }
        }
        if (::ftruncate(fd_, debut + static_cast<std::int64_t>(garde)) != 0) {
            // The size limit itself refuses nothing here; if the cut
            // fails the count still says no more than what is whole.
        }
        fin_ = debut + static_cast<std::int64_t>(garde);
        entrees_ += entieres;
        echec_ = true;
        return false;
    }
    fin_ = debut + static_cast<std::int64_t>(n);
    entrees_ += entrees;
    return true;
}

bool FluxListe::ajouter_bloc(const char* d, std::size_t n, std::int64_t entrees) {
    if (echec_ || fd_ < 0) return false;
    if (!ecrire_attente()) return false;
    // The entries that follow are converted afresh: the digits kept from
    // the last one appended one at a time are no longer the last ones.
    dernier_ = -1;
    grand_ = -1;
    return ecrire_octets(d, n, entrees);
}

}  // namespace premiers
