// Buffered reading and appending on the prime list file, through one file
// descriptor; entries are parsed and formatted here and nowhere else.
#include "fichier_liste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "sortie.h"

namespace premiers {

namespace {
constexpr std::size_t kLecture = 1 << 20;
constexpr std::size_t kEcriture = 1 << 20;

bool blanc(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

bool FluxListe::ouvrir(const char* chemin) {
    fermer();
    fd_ = ::open(chemin, O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return false;
    rbuf_.resize(kLecture);
    lu_ = 0;
    pl_ = tl_ = 0;
    ecrits_.clear();
    ecrits_.reserve(kEcriture + 32);
    fin_ = -1;
    entrees_ = nattente_ = 0;
    echec_ = false;
    return true;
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
    if (!ecrits_.empty()) ecrire_attente();
    if (pl_ > 0) {
        std::size_t reste = tl_ - pl_;
        if (reste > 0) std::memmove(rbuf_.data(), rbuf_.data() + pl_, reste);
        lu_ += static_cast<std::int64_t>(pl_);
        tl_ = reste;
        pl_ = 0;
    }
    if (tl_ == rbuf_.size()) rbuf_.resize(rbuf_.size() * 2);
    for (;;) {
        ssize_t n = ::pread(fd_, rbuf_.data() + tl_, rbuf_.size() - tl_,
                            lu_ + static_cast<std::int64_t>(tl_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        tl_ += static_cast<std::size_t>(n);
        return true;
    }
}

FluxListe::Lu FluxListe::lire_nombre(std::int64_t& x) {
    if (fd_ < 0) return kAbime;
    // White space first.
    for (;;) {
        while (pl_ < tl_ && blanc(rbuf_[pl_])) ++pl_;
        if (pl_ < tl_) break;
        if (!remplir()) return kFin;
    }
    // Then an unbroken run of digits, ended by white space or the end of the
    // file; make sure the whole run is in the buffer before parsing it.
    std::size_t q = pl_;
    for (;;) {
        while (q < tl_ && rbuf_[q] >= '0' && rbuf_[q] <= '9') ++q;
        if (q < tl_) break;
        std::size_t d = q - pl_;
        bool encore = remplir();  // may move the unread bytes to the front
        q = pl_ + d;
        if (!encore) break;
    }
    std::size_t n = q - pl_;
    if (n == 0 || n > 19) return kAbime;
    if (q < tl_ && !blanc(rbuf_[q])) return kAbime;
    std::uint64_t v = 0;
    for (std::size_t e = pl_; e < q; ++e) v = v * 10 + static_cast<unsigned>(rbuf_[e] - '0');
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
    ssize_t n;
    do n = ::pread(fd_, &c, 1, off - 1);
    while (n < 0 && errno == EINTR);
    return n == 1 && blanc(c);
}

std::int64_t FluxListe::taille() {
    if (fin_ < 0) {
        struct stat st;
        fin_ = (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? st.st_size : 0;
    }
    return fin_ + static_cast<std::int64_t>(ecrits_.size());
}

bool FluxListe::tronquer(std::int64_t off) {
    ecrire_attente();
    if (fd_ < 0 || ::ftruncate(fd_, off) != 0) return false;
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
    char b[24];
    int n = chiffres(p, b);
    b[n++] = ' ';
    ecrits_.append(b, static_cast<std::size_t>(n));
    ++nattente_;
    if (ecrits_.size() >= kEcriture) ecrire_attente();
}

void FluxListe::ajouter_blanc() {
    if (echec_ || fd_ < 0) return;
    ecrits_.push_back(' ');
}

bool FluxListe::ecrire_attente() {
    if (ecrits_.empty()) return !echec_;
    if (echec_ || fd_ < 0) {
        ecrits_.clear();
        nattente_ = 0;
        return false;
    }
    std::int64_t debut = taille() - static_cast<std::int64_t>(ecrits_.size());
    std::size_t fait = 0;
    while (fait < ecrits_.size()) {
        ssize_t w = ::pwrite(fd_, ecrits_.data() + fait, ecrits_.size() - fait,
                             debut + static_cast<std::int64_t>(fait));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // The whole entries of this batch that reached the file stay; a
            // partial last one is cut, so the file holds only whole entries.
            std::size_t garde = 0;
            std::int64_t entieres = 0;
            for (std::size_t q = 0; q < fait; ++q) {
                if (ecrits_[q] == ' ') {
                    garde = q + 1;
                    if (q > 0 && ecrits_[q - 1] != ' ') ++entieres;
                }
            }
            if (::ftruncate(fd_, debut + static_cast<std::int64_t>(garde)) != 0) {
                // The size limit itself refuses nothing here; if the cut
                // fails the count still says no more than what is whole.
            }
            fin_ = debut + static_cast<std::int64_t>(garde);
            entrees_ += entieres;
            echec_ = true;
            ecrits_.clear();
            nattente_ = 0;
            return false;
        }
        fait += static_cast<std::size_t>(w);
    }
    fin_ = debut + static_cast<std::int64_t>(ecrits_.size());
    entrees_ += nattente_;
    nattente_ = 0;
    ecrits_.clear();
    return true;
}

}  // namespace premiers
