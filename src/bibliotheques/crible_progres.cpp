// How far the quadratic sieves of a factoring child are: PARI's lines and
// FLINT's relations read, their share published to the parent's progress line.
#include "crible.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <flint/qsieve.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "progres.h"

namespace premiers {

// ---------------------------------------------------------------------------
// PARI's lines.

namespace {
constexpr std::string_view kReleve = "computing relations:";
}

void LignesMpqs::lire(std::string_view morceau) {
    for (char c : morceau) {
        if (c == '\n') {
            debut_.clear();
            releve_ = false;
            chiffres_ = -1;
            continue;
        }
        if (!releve_) {
            if (debut_.size() < 64) debut_ += c;
            if (debut_.ends_with(kReleve)) {
                // The count starts (again, should the sieve start over).
                releve_ = true;
                part_ = 0;
            }
            continue;
        }
        if (c >= '0' && c <= '9') {
            chiffres_ = std::min(1000L, std::max(0L, chiffres_) * 10 + (c - '0'));
        } else {
            if (c == '%' && chiffres_ >= 0) part_ = static_cast<int>(std::min(100L, chiffres_));
            chiffres_ = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// FLINT's relations.

namespace {

// The row of FLINT's tuning for a number of this many bits, as FLINT picks it.
std::size_t rang_reglage(long bits) {
    std::size_t i = 1;
    while (i < QS_TUNE_SIZE && static_cast<long>(qsieve_tune[i][0]) <= bits) ++i;
    return i - 1;
}

// The relations FLINT sieves for before it tries to combine them: its factor
// base's primes and its Knuth-Schroeppel primes, from the row, and an eighth
// more, as counted here: the file holds some relations twice, and FLINT
// looks at its count only between two batches of polynomials. Measured, its
// file at its end held 1.10 to 1.13 times the row's figure (55 to 75 digits).
long besoin(std::size_t rang) {
    return static_cast<long>(qsieve_tune[rang][1] + qsieve_tune[rang][2]) * 9 / 8;
}

// FLINT multiplies the number by a small multiplier (below 2^7) and tunes for
// the product: the row is one of those of [bits, bits + 7].
constexpr long kBitsMultiplicateur = 7;

// Past this the large primes are not told apart any more (their bits would
// take more than 32 MB): their relations make no cycle here.
constexpr std::uint64_t kGrandsPremiersMax = 1ull << 29;
constexpr std::size_t kMots = kGrandsPremiersMax / 128;  // the odd ones, a bit each

bool hexadecimal(std::string_view t, std::uint64_t& v) {
    if (t.empty() || t.size() > 16) return false;
    v = 0;
    for (char c : t) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
}

}  // namespace

RelationsFlint::RelationsFlint(long bits) : bits_(bits) {}

long RelationsFlint::attendues() const {
    // The smallest of the possible rows whose factor base holds every index
    // seen: the relations' indices soon reach near its top.
    std::size_t bas = rang_reglage(bits_), haut = rang_reglage(bits_ + kBitsMultiplicateur);
    for (std::size_t r = bas; r < haut; ++r)
        if (indice_max_ < qsieve_tune[r][2]) return besoin(r);
    return besoin(haut);
}

int RelationsFlint::part() const {
    if (lues_ == 0) return -1;
    long a = attendues();
    return static_cast<int>(std::min<long>(100, 100 * trouvees() / std::max(1L, a)));
}

void RelationsFlint::relation(std::string_view ligne) {
    // The words of the line; the first and the last are the large prime and
    // the value, those between small numbers of which the largest is an index.
    std::size_t p = ligne.find(' ');
    if (p == std::string_view::npos) return;
    std::uint64_t grand;
    if (!hexadecimal(ligne.substr(0, p), grand)) return;
    ++lues_;
    std::size_t fin = ligne.rfind(' ');
    for (std::size_t q = p + 1; q < fin;) {
        std::size_t e = ligne.find(' ', q);
        if (e == std::string_view::npos || e > fin) e = fin;
        std::uint64_t v;
        if (hexadecimal(ligne.substr(q, e - q), v) && v > indice_max_) indice_max_ = v;
        q = e + 1;
    }
    if (grand == 1) {
        ++completes_;
        return;
    }
    if (grand >= kGrandsPremiersMax) return;
    std::size_t i = static_cast<std::size_t>(grand / 2);
    if (vus_.size() <= i / 64) vus_.resize(std::min(std::max(i / 64 + 1, vus_.size() * 2), kMots), 0);
    std::uint64_t& mot = vus_[i / 64];
    const std::uint64_t bit = 1ull << (i % 64);
    if (mot & bit) ++cycles_;
    else mot |= bit;
}

void RelationsFlint::lire(std::string_view morceau) {
    while (!morceau.empty()) {
        std::size_t n = morceau.find('\n');
        if (n == std::string_view::npos) {
            // Lines are a few hundred bytes: a longer one is no relation.
            if (reste_.size() + morceau.size() <= 1 << 16) reste_.append(morceau);
            else reste_.clear();
            return;
        }
        if (reste_.empty()) {
            relation(morceau.substr(0, n));
        } else {
            reste_.append(morceau.substr(0, n));
            relation(reste_);
            reste_.clear();
        }
        morceau.remove_prefix(n + 1);
    }
}

// ---------------------------------------------------------------------------
// The block shared with the child.

namespace {

struct Avancee {
    std::atomic<int> pari;    // PARI's share in percent, -1 before its count
    std::atomic<long> bits;   // FLINT's sieve started on so many bits; 0 before
    char dossier[512];        // where its relations file is, written before bits
};

// Mapped once, before the first child, which inherits it: should the mapping
// fail, a block of the process's own serves, and no share is shown.
Avancee& avancee() {
    static Avancee* a = [] {
        void* p = ::mmap(nullptr, sizeof(Avancee), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            static Avancee local{};
            local.pari = -1;
            return &local;
        }
        Avancee* r = new (p) Avancee{};
        r->pari = -1;
        return r;
    }();
    return *a;
}

// Child side: PARI's lines.
LignesMpqs lignes;

// Parent side: the relations file being read, and the pace of each sieve
// since its share was first seen.
using horloge = std::chrono::steady_clock;
int fichier = -1;
std::unique_ptr<RelationsFlint> relations;

struct Allure {
    int depart = -1;
    horloge::time_point t_depart;
};
Allure allure_pari, allure_flint;

// The bytes read from the file at each drawing at most: the line is drawn on
// time, the rest is read at the next.
constexpr std::size_t kLectureMax = 4u << 20;

bool fichier_de_relations(const char* nom) {
    std::size_t n = std::strlen(nom);
    constexpr std::string_view suffixe = "siqs.dat";
    return n > suffixe.size() && std::string_view(nom + n - suffixe.size()) == suffixe;
}

// FLINT's share: the file found in the child's folder, then what it gained
// since the last look.
int part_flint() {
    Avancee& a = avancee();
    long bits = a.bits.load(std::memory_order_acquire);
    if (bits <= 0) return -1;
    if (fichier < 0) {
        DIR* d = ::opendir(a.dossier);
        if (!d) return -1;
        while (dirent* e = ::readdir(d)) {
            if (!fichier_de_relations(e->d_name)) continue;
            std::string chemin = std::string(a.dossier) + "/" + e->d_name;
            fichier = ::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            break;
        }
        ::closedir(d);
        if (fichier < 0) return relations ? relations->part() : -1;
        struct stat st;
        if (::fstat(fichier, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fichier);
            fichier = -1;
            return -1;
        }
        relations = std::make_unique<RelationsFlint>(bits);
    }
    static char tampon[1 << 16];
    std::size_t lu = 0;
    while (lu < kLectureMax) {
        ssize_t r = ::read(fichier, tampon, sizeof tampon);
        if (r <= 0) {
            // FLINT removes its file once done with it: should it sieve
            // again (another part of the number), its next file is looked for.
            struct stat st;
            if (r == 0 && ::fstat(fichier, &st) == 0 && st.st_nlink == 0) {
                ::close(fichier);
                fichier = -1;
            }
            break;
        }
        relations->lire(std::string_view(tampon, static_cast<std::size_t>(r)));
        lu += static_cast<std::size_t>(r);
    }
    return relations->part();
}

}  // namespace

void crible_reprendre() {
    Avancee& a = avancee();
    a.pari = -1;
    a.bits = 0;
    a.dossier[0] = '\0';
    if (fichier >= 0) ::close(fichier);
    fichier = -1;
    relations.reset();
    allure_pari = allure_flint = Allure{};
}

std::string crible_en_cours() {
    int p = avancee().pari.load(std::memory_order_relaxed), f = part_flint();
    if (p < 0 && f < 0) return "";
    horloge::time_point maintenant = horloge::now();
    for (auto [part, allure] : {std::pair{p, &allure_pari}, std::pair{f, &allure_flint}})
        if (part >= 0 && (allure->depart < 0 || part < allure->depart)) {
            allure->depart = part;
            allure->t_depart = maintenant;
        }
    // The sieve that is ahead.
    const bool flint = f > p;
    const int part = flint ? f : p;
    const Allure& a = flint ? allure_flint : allure_pari;
    std::string s = "crible quadratique " + std::to_string(part) + " %";
    double secondes = std::chrono::duration<double>(maintenant - a.t_depart).count();
    if (part < 100 && part > a.depart && secondes >= 2)
        s += ", encore environ " + duree((100 - part) * secondes / (part - a.depart));
    return s;
}

void crible_lire_pari(std::string_view morceau) {
    int avant = lignes.part();
    lignes.lire(morceau);
    if (lignes.part() != avant) avancee().pari.store(lignes.part(), std::memory_order_relaxed);
}

void crible_flint(long bits) {
    Avancee& a = avancee();
    if (!::getcwd(a.dossier, sizeof a.dossier)) return;
    a.bits.store(bits, std::memory_order_release);
}

}  // namespace premiers
