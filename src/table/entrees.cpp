// The list entry of one rank, gathered in a small buffer and handed to sortie
// in one piece: no allocation and no flush, as listings run to millions.
#include "entrees.h"

#include <cstring>
#include <string_view>

#include "etat.h"
#include "sortie.h"

namespace premiers {

void entree_liste(std::int64_t t, bool separer) {
    // Separator (7) + "   [ " (5) + rank (20) + " : " (3) + prime (20) + " ] " (3).
    char b[64];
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
    sortie << std::string_view(b, static_cast<std::size_t>(q - b));
}

}  // namespace premiers
