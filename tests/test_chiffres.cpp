// The digit and white-space tests and the parsing of runs of entries: every
// way (scalar, 16 bytes, 32 bytes) against a plain reading, on random and on
// adversarial buffers: every digit count, every separator, damage anywhere.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analyse.h"
#include "chiffres.h"

using namespace premiers;
using analyse::Voie;

namespace {

const Voie kVoies[] = {Voie::kScalaire, Voie::kSse2, Voie::kAvx2};

// The entry at q read the plain way: -1 unless 1 to 19 digits ended by white
// space (or by the end of the buffer with eof), 19 of them making a 64-bit
// value without a leading zero.
std::int64_t entree_simple(const std::string& s, std::size_t q, bool eof, std::size_t& e) {
    std::size_t d = q;
    while (d < s.size() && std::isdigit(static_cast<unsigned char>(s[d]))) ++d;
    e = d;
    const std::size_t k = d - q;
    if (k == 0 || k > 19) return -1;
    if (d < s.size() ? !std::isspace(static_cast<unsigned char>(s[d])) : !eof) return -1;
    unsigned __int128 v = 0;
    for (std::size_t i = q; i < d; ++i) v = v * 10 + static_cast<unsigned>(s[i] - '0');
    if (k == 19 && (s[q] == '0' || v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())))
        return -1;
    return static_cast<std::int64_t>(v);
}

struct Attendu {
    std::vector<std::int64_t> v;
    std::size_t fin;
};

Attendu entrees_simples(const std::string& s, std::size_t q, bool eof, std::size_t max) {
    Attendu a{{}, q};
    while (a.v.size() < max) {
        while (q < s.size() && std::isspace(static_cast<unsigned char>(s[q]))) ++q;
        std::size_t e;
        std::int64_t x = entree_simple(s, q, eof, e);
        if (x < 0) break;
        a.v.push_back(x);
        q = a.fin = e;
    }
    return a;
}

// Each way against the plain reading, from q, for several counts asked.
void comparer(const std::string& s, std::size_t q, bool eof, const std::string& quoi) {
    for (std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        const Attendu a = entrees_simples(s, q, eof, max);
        for (Voie voie : kVoies) {
            if (!analyse::disponible(voie)) continue;
            std::vector<std::int64_t> out(a.v.size() + 1, -7);
            const analyse::Lues l = analyse::lire_entrees(voie, s.data(), q, s.size(), eof, out.data(),
                                                          std::min(max, a.v.size() + 1));
            ASSERT_EQ(l.nombre, a.v.size()) << quoi << " way " << static_cast<int>(voie) << " q " << q;
            ASSERT_EQ(l.fin, a.fin) << quoi << " way " << static_cast<int>(voie) << " q " << q;
            out.resize(l.nombre);
            ASSERT_EQ(out, a.v) << quoi << " way " << static_cast<int>(voie);
        }
    }
}

analyse::Mots mots_simples(const std::string& s, std::size_t q, std::size_t fin, bool avant) {
    analyse::Mots m;
    m.dernier = fin;
    for (; q < fin; ++q) {
        const bool bl = std::isspace(static_cast<unsigned char>(s[q]));
        if (!bl && avant) {
            ++m.nombre;
            m.dernier = q;
        }
        avant = bl;
    }
    return m;
}

void comparer_mots(const std::string& s, std::size_t q, std::size_t fin, bool avant, const std::string& quoi) {
    const analyse::Mots a = mots_simples(s, q, fin, avant);
    for (Voie voie : kVoies) {
        if (!analyse::disponible(voie)) continue;
        const analyse::Mots m = analyse::compter_mots(voie, s.data(), q, fin, avant);
        ASSERT_EQ(m.nombre, a.nombre) << quoi << " way " << static_cast<int>(voie) << " q " << q << " fin " << fin;
        ASSERT_EQ(m.dernier, a.dernier) << quoi << " way " << static_cast<int>(voie) << " q " << q;
    }
}

const char kBlancs[] = {' ', '\n', '\t', '\r', '\v', '\f'};
// Bytes next to the digits and the white space in the table, and bytes
// above 127 (negative as char).
const char kAutres[] = {'/', ':', '\x08', '\x0e', '\x1f', '!', 'a', 'Z', '\0', '\x7f', '\x80', '\xa0', '\xff', '+', '-'};

}  // namespace

TEST(Chiffres, BlancsEtChiffresCommeLaBibliothequeC) {
    for (int c = -1; c < 256; ++c) {
        const char x = static_cast<char>(c);
        EXPECT_EQ(octets::blanc(c), c >= 0 && std::isspace(c) != 0) << c;
        EXPECT_EQ(octets::chiffre(c), c >= 0 && std::isdigit(c) != 0) << c;
        if (c >= 0) {
            EXPECT_EQ(octets::blanc(x), std::isspace(c) != 0) << c;
            EXPECT_EQ(octets::chiffre(x), std::isdigit(c) != 0) << c;
        }
    }
}

TEST(Chiffres, VingtQuatreOctetsChaqueLongueur) {
    // Every count of digits from 0 to 24, then each kind of byte behind.
    std::mt19937_64 g(7);
    for (unsigned k = 0; k <= 24; ++k) {
        for (char apres : {' ', '\n', 'x', '\0', '\xff', '9'}) {
            std::string s;
            for (unsigned i = 0; i < k; ++i) s += static_cast<char>('0' + g() % 10);
            s += apres;
            s.resize(32, apres);
            u64 v = 0;
            const unsigned n = octets::lire_24(s.data(), v);
            unsigned attendu = 0;
            while (attendu < s.size() && std::isdigit(static_cast<unsigned char>(s[attendu]))) ++attendu;
            if (attendu > 19) {
                EXPECT_EQ(n, 20u) << s;
                continue;
            }
            EXPECT_EQ(n, attendu) << s;
            u64 w = 0;
            for (unsigned i = 0; i < attendu; ++i) w = w * 10 + static_cast<unsigned>(s[i] - '0');
            EXPECT_EQ(v, w) << s;
        }
    }
}

TEST(Analyse, ListesAleatoires) {
    // Entries of every length from 1 to 22 digits, leading zeros, runs of
    // white space of every kind, now and then a byte that is no entry.
    std::mt19937_64 g(20);
    for (int essai = 0; essai < 3000; ++essai) {
        std::string s;
        const int n = 1 + static_cast<int>(g() % 60);
        const int abime = essai % 3 == 0 ? -1 : static_cast<int>(g() % (n + 1));
        for (int e = 0; e < n; ++e) {
            const int espaces = g() % 8 == 0 ? static_cast<int>(g() % 40) : 1;
            for (int i = 0; i < espaces; ++i) s += kBlancs[g() % 6];
            if (e == abime) {
                s += kAutres[g() % sizeof kAutres];
                continue;
            }
            const unsigned k = g() % 4 == 0 ? 1 + static_cast<unsigned>(g() % 22) : 7 + static_cast<unsigned>(g() % 4);
            for (unsigned i = 0; i < k; ++i) s += static_cast<char>('0' + (i == 0 && g() % 5 ? 1 + g() % 9 : g() % 10));
        }
        if (g() % 2) s += kBlancs[g() % 6];
        for (bool eof : {false, true}) {
            comparer(s, 0, eof, "random " + std::to_string(essai));
            comparer(s, static_cast<std::size_t>(g() % (s.size() + 1)), eof, "random from inside");
        }
    }
}

TEST(Analyse, DommageAChaquePosition) {
    // A long valid list, of 9 and 10 digits as the files of millions hold,
    // with one byte replaced at each position in turn by each kind of damage,
    // and the buffer cut at each position near its end.
    std::string base;
    std::int64_t x = 999999937;
    while (base.size() < 400) {
        base += std::to_string(x) + ' ';
        x += 2 + 2 * (x % 7);
    }
    for (std::size_t p = 0; p < base.size(); ++p) {
        for (char c : {'a', '\0', '\n', '0', '\xff', ',', '\t'}) {
            std::string s = base;
            s[p] = c;
            comparer(s, 0, p % 2 == 0, "damage at " + std::to_string(p));
        }
    }
    for (std::size_t n = 0; n <= base.size(); ++n) {
        for (bool eof : {false, true}) comparer(base.substr(0, n), 0, eof, "cut at " + std::to_string(n));
    }
}

TEST(Analyse, DixNeufChiffresEtPlus) {
    // The edges of 64 bits and of 19 digits, at every offset of a 64-byte
    // block, each behind and before entries.
    const std::string bords[] = {
        "9223372036854775807", "9223372036854775808", "1000000000000000000", "0999999999999999999",
        "9999999999999999999", "10000000000000000000", "0000000000000000002", "000000000000000002",
        "18446744073709551616", "1234567890123456", "12345678901234567", "123456789012345678",
        "0", "00", "7"};
    for (const std::string& b : bords) {
        for (std::size_t decalage = 0; decalage < 70; ++decalage) {
            std::string s(decalage, ' ');
            s += "11 " + b + " 13 17\n";
            s.append(100, ' ');
            comparer(s, 0, false, b + " at " + std::to_string(decalage));
            comparer(s, decalage, true, b + " from " + std::to_string(decalage));
        }
    }
}

TEST(Analyse, MotsChaqueOctetEtChaqueBord) {
    // Words across the 16-, 32- and 64-byte blocks' edges, every byte kind,
    // every start and end within the buffer, white space before or not.
    std::mt19937_64 g(5);
    for (int essai = 0; essai < 400; ++essai) {
        std::string s(static_cast<std::size_t>(g() % 300), ' ');
        for (char& c : s) {
            const unsigned r = g() % 10;
            c = r < 4 ? kBlancs[g() % 6] : r < 8 ? static_cast<char>('0' + g() % 10) : kAutres[g() % sizeof kAutres];
        }
        for (int t = 0; t < 6; ++t) {
            const std::size_t q = static_cast<std::size_t>(g() % (s.size() + 1));
            const std::size_t fin = q + static_cast<std::size_t>(g() % (s.size() - q + 1));
            comparer_mots(s, q, fin, g() % 2 == 0, "random " + std::to_string(essai));
        }
    }
    std::string un(200, 'x');
    std::string blancs(200, '\t');
    for (std::size_t q = 0; q < 70; ++q) {
        for (std::size_t fin = q; fin <= 200; fin += 7) {
            comparer_mots(un, q, fin, true, "one word");
            comparer_mots(un, q, fin, false, "one word");
            comparer_mots(blancs, q, fin, false, "white space");
        }
    }
}
