// The list entries of ranks, "   [ rank : prime ] ": one into sortie, or a long
// run of them formatted on every core and written out in order.
#include "entrees.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "etat.h"
#include "parallele.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

namespace {

// Separator (7) + "   [ " (5) + rank (20) + " : " (3) + prime (20) + " ] " (3).
constexpr std::size_t kEntreeMax = 64;

std::size_t entree_texte(std::int64_t t, bool separer, char* b) {
    char* q = b;
    auto mettre = [&q](const char* s, std::size_t n) {
        std::memcpy(q, s, n);
        q += n;
    };
    if (separer && static_cast<std::uint64_t>(t - 1) % 100 == 0) mettre(" \n \n \n ", 7);
    mettre("   [ ", 5);
    q += chiffres(t, q);
    mettre(" : ", 3);
    q += chiffres(Nprem[t], q);
    mettre(" ] ", 3);
    return static_cast<std::size_t>(q - b);
}

// Writes d to standard output, behind what sortie holds. Ctrl-C is seen
// between two pieces and inside a write that it cuts short.
void ecrire_sortie(const char* d, std::size_t n) {
    // A refusal (the reader went away) drops the rest of the text.
    systeme::ecrire_entre(1, d, n, [] {
        verifier_signal();
        return true;
    });
}

class Entrees : public EnOrdre {
public:
    Entrees(std::int64_t de, std::int64_t a, std::size_t fenetre) : de_(de), a_(a), pieces_(fenetre) {}
    bool produire(std::int64_t k, std::size_t s) override {
        std::int64_t d = de_ + k * kParPiece;
        if (d > a_) return false;
        std::int64_t f = std::min(a_, d + kParPiece - 1);
        std::vector<char>& b = pieces_[s];
        b.resize(static_cast<std::size_t>(f - d + 1) * kEntreeMax);
        std::size_t n = 0;
        for (std::int64_t t = d; t <= f; ++t) n += entree_texte(t, true, b.data() + n);
        b.resize(n);
        return true;
    }
    bool consommer(std::int64_t, std::size_t s) override {
        verifier_signal();
        ecrire_sortie(pieces_[s].data(), pieces_[s].size());
        return true;
    }

private:
    static constexpr std::int64_t kParPiece = 1 << 14;
    std::int64_t de_, a_;
    std::vector<std::vector<char>> pieces_;
};

}  // namespace

void entree_liste(std::int64_t rg, bool separer) {
    char b[kEntreeMax];
    sortie << std::string_view(b, entree_texte(rg, separer, b));
}

void entrees_liste(std::int64_t de, std::int64_t jusqua) {
    if (jusqua - de < 4096) {
        for (std::int64_t rg = de; rg <= jusqua; ++rg) {
            verifier_signal();
            entree_liste(rg, true);
        }
        return;
    }
    sortie.vider();
    // A piece in flight is 16 Ki entries of at most 64 bytes: 1 MiB, small
    // enough to stay in the caches between the core that formats it and the
    // write.
    std::size_t fenetre = fenetre_pour(1 << 20);
    Entrees e(de, jusqua, fenetre);
    en_ordre(e, fenetre);
}

}  // namespace premiers
