// The program against the plain reference in tests/reference/ on random short
// sessions: standard output, both files and the exit status, byte for byte.
//
// Each session is a sequence of answers drawn with a fixed seed. The drawing
// follows how far the prime table reaches (a model of the table's extent kept
// beside it), so that every answer lands on the prompt it was drawn for and
// no answer asks for more work than a short session allows.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pilote.h"

using NTL::ZZ;
using std::int64_t;

namespace {

// ---------------------------------------------------------------------------
// Primes by rank (index 0 holds 0), from the tests' own sieve.

const std::vector<int64_t>& P() {
    static const std::vector<int64_t> p = [] {
        const auto& q = essai::premiers_jusqua(3'000'000);
        std::vector<int64_t> r{0};
        r.insert(r.end(), q.begin(), q.end());
        return r;
    }();
    return p;
}

// Rank of the first prime above x.
int64_t rang_apres(int64_t x) {
    const auto& p = P();
    return std::upper_bound(p.begin() + 1, p.end(), x) - p.begin();
}

ZZ zz(const std::string& s) {
    ZZ z;
    for (char c : s) z = z * 10 + (c - '0');
    return z;
}

std::string texte(const ZZ& z) {
    std::ostringstream o;
    o << z;
    return o.str();
}

// ---------------------------------------------------------------------------
// How far the table reaches after each feature: the rank npmax, which the
// ranked listing's acceptance and the consultation's limits depend on.

struct Table {
    int64_t npmax = 2;
    int64_t Npremmax() const { return P()[npmax]; }
    void atteint(int64_t rang) {
        if (rang >= static_cast<int64_t>(P().size())) throw std::runtime_error("table model past its sieve");
        npmax = std::max(npmax, rang);
    }

    // Primality test: divisibility first, then the root, rank by rank.
    bool prem(const ZZ& S) {
        if (S == 2) return true;
        if (S <= 1) return false;
        ZZ rS = NTL::SqrRoot(S);
        for (int64_t k = 1;; ++k) {
            int64_t q = P().at(k);
            if (NTL::rem(S, static_cast<long>(q)) == 0) {
                atteint(k);
                return false;
            }
            if (rS < q) {
                atteint(k);
                return true;
            }
        }
    }

    // Factorization: the root of the cofactor first, then division.
    void decomp(ZZ S) {
        int64_t k = 0;
        while (S != 1) {
            ++k;
            int64_t q = P().at(k);
            if (NTL::SqrRoot(S) < q) break;
            while (NTL::rem(S, static_cast<long>(q)) == 0) S /= q;
        }
        atteint(k);
    }

    // Each candidate's division stops at its smallest factor or at the first
    // prime above its root; none goes past the first prime above the root of
    // the last candidate, so the scan from the top may stop there.
    void liste(int64_t debu1, int64_t fin1) {
        while (debu1 <= 3 && debu1 <= fin1) ++debu1;
        if (debu1 > 3 && debu1 % 2 == 0) ++debu1;
        if (debu1 > fin1) return;
        int64_t dernier = debu1 + (fin1 - debu1) / 2 * 2;
        auto racine = [](int64_t c) { return static_cast<int64_t>(std::sqrt(static_cast<double>(c))); };
        int64_t plafond = rang_apres(racine(dernier));
        for (int64_t c = dernier; c >= debu1 && npmax < plafond; c -= 2) {
            int64_t rs = racine(c);
            int64_t k = 1;
            while (c % P()[k] != 0 && rs >= P()[k]) ++k;
            atteint(k);
        }
    }

    // The piece scan of one number: every piece when one starting at the
    // leading digit is prime, else only those.
    void pieces(const std::string& n) {
        bool tete = false;
        for (std::size_t t1 = 0; t1 < n.size(); ++t1) {
            for (std::size_t u1 = 1; t1 + u1 <= n.size(); ++u1) {
                bool p = prem(zz(n.substr(t1, u1)));
                if (t1 == 0 && p) tete = true;
            }
            if (!tete) return;
        }
    }
};

// ---------------------------------------------------------------------------
// Drawing a session.

struct Session {
    std::vector<std::string> mots;
    int fonctions = 0;  // features run from the main menu (each writes the menu again)
    bool fin_par_zero = true;
};

class Tirage {
public:
    explicit Tirage(std::uint64_t graine) : g(graine) {}

    bool larges = false;  // wide interval listings as well
    int64_t fichier = 2;  // primes the list file holds when the session starts
    int part_intervalles = 22;  // share of interval listings among the features, in percent

    int64_t entre(int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(g); }
    bool pile(double p) { return std::bernoulli_distribution(p)(g); }
    template <class T>
    const T& un_de(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(entre(0, static_cast<int64_t>(v.size()) - 1))];
    }

    Session session(int fonctions_max) {
        Session s;
        t = Table{};
        m = &s.mots;
        int n = static_cast<int>(entre(1, fonctions_max));
        for (int x = 0; x < n; ++x) {
            if (pile(0.15)) refus_menu("012345");
            int quoi = static_cast<int>(entre(0, 99));
            int reste = 94 - part_intervalles;
            if (quoi < part_intervalles) intervalle();
            else if (quoi < part_intervalles + reste * 3 / 10) decomposition();
            else if (quoi < part_intervalles + reste * 7 / 10) rangs();
            else if (quoi < 94) concatenations();
            else dire("5");
            ++s.fonctions;
        }
        dire("0");
        return s;
    }

    Table t;

private:
    std::mt19937_64 g;
    std::vector<std::string>* m = nullptr;

    void dire(const std::string& mot) { m->push_back(mot); }

    // A rank just around the end of the list file, where loading the file
    // gives way to computing, when the file holds more than the table.
    bool fin_du_fichier(int64_t& rang) {
        int64_t f = std::max(fichier, t.npmax);
        if (f <= t.npmax + 3 || !pile(0.5)) return false;
        rang = std::max(t.npmax + 1, f + entre(-3, 30));
        return true;
    }

    // Answers that no menu mode takes.
    void refus_menu(const std::string& permis) {
        static const std::vector<std::string> r = {"6", "7", "9", "12", "05", "00", "a", "-1", "+1", "x", "1.", "=1",
                                                   "*",  "\xc3\xa9", "1\xff"};
        int n = static_cast<int>(entre(1, 2));
        for (int x = 0; x < n; ++x) {
            const std::string& mot = un_de(r);
            if (mot.size() == 1 && permis.find(mot[0]) != std::string::npos) continue;
            dire(mot);
        }
        if (pile(0.1)) dire(std::string(200, permis[0]));
    }
    void refus_menu_01() { refus_menu("01"); }

    // Answers that the positive-integer modes refuse; `grand`: mode 9,
    // which takes any number of digits.
    void refus_positif(bool grand) {
        static const std::vector<std::string> r = {"0",  "+0", "012", "+012", "-3", "1-2", "12a", "+",
                                                   "++1", "1+", "-",  "a",    "=5", "*",   "00", "+-1",
                                                   "1\xc3\xa9", "\xe2\x82\xac"};
        static const std::vector<std::string> trop = {"9223372036854775808", "99999999999999999999",
                                                      "18446744073709551617"};
        int n = static_cast<int>(entre(1, 2));
        for (int x = 0; x < n; ++x) dire(un_de(r));
        if (!grand && pile(0.3)) dire(un_de(trop));
        if (pile(0.1)) dire(std::string(200, '7'));
    }

    std::string avec_plus(const std::string& s) { return s.size() < 199 && pile(0.1) ? "+" + s : s; }

    // -----------------------------------------------------------------------
    // Choice 1.

    std::string nombre_a_decomposer() {
        const auto& p = P();
        int64_t bout = 0;
        if (pile(0.3) && fin_du_fichier(bout)) {  // divisors from the file, then computed
            int64_t q = p[static_cast<std::size_t>(bout)];
            return std::to_string(pile(0.5) ? q * q : q * p[static_cast<std::size_t>(bout + entre(0, 50))]);
        }
        switch (entre(0, 11)) {
            case 0: return un_de(std::vector<std::string>{"1", "2", "3", "4", "6", "9", "12", "360", "7", "25", "49"});
            case 1: return std::to_string(entre(1, 1000));
            case 2: return std::to_string(entre(1, 1'000'000));
            case 3: return std::to_string(p[static_cast<std::size_t>(entre(1, 9000))]);  // a prime
            case 4: {  // a square of a prime, beyond the list file now and then
                int64_t q = p[static_cast<std::size_t>(entre(1, 3000))];
                return std::to_string(q * q);
            }
            case 5: return texte(NTL::power(ZZ(2), static_cast<long>(entre(1, 300))));
            case 6: {  // small primes to high powers, far beyond 64 bits, within 199 digits
                ZZ z(1);
                int n = static_cast<int>(entre(1, 5));
                for (int x = 0; x < n; ++x) {
                    ZZ y = z * NTL::power(ZZ(p[static_cast<std::size_t>(entre(1, 30))]), static_cast<long>(entre(1, 25)));
                    if (texte(y).size() <= 199) z = y;
                }
                return texte(z);
            }
            case 7: {  // a smooth part and one large prime cofactor
                ZZ z = NTL::power(ZZ(entre(2, 99)), static_cast<long>(entre(1, 12)));
                z *= p[static_cast<std::size_t>(entre(1000, 9500))];
                return texte(z);
            }
            case 8: {  // two primes of the table's reach
                int64_t a1 = p[static_cast<std::size_t>(entre(1, 2000))], b1 = p[static_cast<std::size_t>(entre(1, 2000))];
                return std::to_string(a1 * b1);
            }
            case 9: return std::to_string(entre(1, 10'000'000'000LL));
            case 10: return "1" + std::string(198, '0');  // 199 digits: the longest answer
            default: return std::to_string(p[static_cast<std::size_t>(entre(1, 200))] * entre(1, 5000));
        }
    }

    void decomposition() {
        dire("1");
        int n = static_cast<int>(entre(1, 4));
        for (int x = 0; x < n; ++x) {
            if (pile(0.2)) refus_positif(true);
            std::string N = nombre_a_decomposer();
            t.decomp(zz(N));
            dire(avec_plus(N));
            if (pile(0.15)) refus_menu_01();
            dire(x + 1 < n ? "1" : "0");
        }
    }

    // -----------------------------------------------------------------------
    // Choice 3.

    void intervalle() {
        dire("3");
        static const std::vector<std::pair<int64_t, int64_t>> cas = {
            {1, 10}, {1, 1}, {4, 4}, {8, 9}, {2, 2}, {3, 3}, {5, 5}, {9, 9}, {25, 25}, {1, 3}, {1, 2},
            {2, 3},  {3, 4}, {4, 10}, {10, 30}, {1, 100}, {97, 97}, {99, 101}, {1, 1000}, {120, 126}};
        int64_t a1, b1;
        int genre = static_cast<int>(entre(0, 9));
        if (larges && pile(0.7)) {
            intervalle_large();
            return;
        }
        int64_t bout = 0;
        if (pile(0.3) && fin_du_fichier(bout)) {  // candidates whose divisors cross the file's end
            int64_t q = P()[static_cast<std::size_t>(bout)];
            a1 = q * q - entre(0, 300);
            b1 = a1 + entre(0, 600);
        } else if (genre < 3) {
            std::tie(a1, b1) = un_de(cas);
        } else if (genre < 8) {
            a1 = entre(1, 5000);
            b1 = a1 + entre(0, 400);
        } else if (genre < 9) {
            a1 = entre(1, 100'000);
            b1 = a1 + entre(0, 3000);
        } else {
            a1 = entre(1, 20'000'000);
            b1 = a1 + entre(0, 300);
        }
        if (pile(0.15)) {  // an upper bound below the lower one: both asked again
            int64_t h = entre(2, 500);
            dire(std::to_string(h));
            dire(std::to_string(entre(1, h - 1)));
        }
        if (pile(0.15)) refus_positif(false);
        dire(avec_plus(std::to_string(a1)));
        if (pile(0.1)) refus_positif(false);
        dire(std::to_string(b1));
        if (pile(0.1)) refus_menu_01();
        dire(pile(0.6) ? "0" : "1");
        t.liste(a1, b1);
    }

    // Wide ranges, where a listing may take other roads than division.
    void intervalle_large() {
        int64_t a1, b1;
        bool seul = pile(0.5);
        switch (entre(0, 5)) {
            case 0: a1 = entre(1, 10); b1 = entre(500'000, 1'000'000); break;
            case 1: a1 = entre(1, 1'000'000'000); b1 = a1 + entre(10'000, 200'000); break;
            case 2: a1 = entre(1, 1'000'000'000'000LL); b1 = a1 + entre(0, 2'000); break;
            case 3: a1 = entre(1, 100); b1 = entre(7'800'000, 8'500'000); seul = true; break;  // long count
            case 4: a1 = entre(1'000'000, 9'000'000); b1 = a1 + entre(1'000, 100'000); break;
            default: a1 = entre(1, 70'000); b1 = a1 + entre(500, 70'000); break;
        }
        dire(std::to_string(a1));
        dire(std::to_string(b1));
        dire(seul ? "1" : "0");
        t.liste(a1, b1);
    }

    // -----------------------------------------------------------------------
    // Choice 4.

    std::string nombre_concat() {
        static const std::vector<std::string> cas = {"2357", "2237", "3137", "373", "2",  "11",  "203",   "307",
                                                     "1",    "4",    "10",   "423", "23", "37",  "30307", "1000003",
                                                     "2003", "7",    "53",   "5",   "22", "311", "20303", "3030307"};
        switch (entre(0, 4)) {
            case 0: return un_de(cas);
            case 1: return std::to_string(entre(1, 1'000'000));
            case 2: {
                // Long numbers whose pieces end in an even digit or a 5: each
                // piece is settled by 2 or 5, and the only prime pieces are
                // 2 and 5, zeros before them allowed.
                static const std::string chiffres = "02222455568";
                int n = static_cast<int>(entre(9, pile(0.2) ? 199 : 40));
                std::string s;
                for (int x = 0; x < n; ++x) s += chiffres[static_cast<std::size_t>(entre(0, 10))];
                if (s[0] == '0') s[0] = '2';
                return s;
            }
            default: {  // digits weighted towards zeros and prime digits
                static const std::string chiffres = "00012233355777913";
                int n = static_cast<int>(entre(1, 8));
                std::string s;
                for (int x = 0; x < n; ++x) s += chiffres[static_cast<std::size_t>(entre(0, 16))];
                if (s[0] == '0') s[0] = "2357"[entre(0, 3)];
                return s;
            }
        }
    }

    void concatenations() {
        dire("4");
        int n = static_cast<int>(entre(1, 3));
        for (int x = 0; x < n; ++x) {
            if (pile(0.15)) refus_menu("0123");
            int choix0 = static_cast<int>(entre(1, 3));
            dire(std::to_string(choix0));
            if (choix0 == 1) {
                int c = static_cast<int>(entre(1, 3));
                for (int y = 0; y < c; ++y) {
                    if (pile(0.15)) refus_positif(true);
                    std::string N = nombre_concat();
                    t.pieces(N);
                    dire(avec_plus(N));
                    if (pile(0.1)) refus_menu_01();
                    dire(y + 1 < c ? "1" : "0");
                }
            } else {
                static const std::vector<std::pair<int64_t, int64_t>> cas = {
                    {1, 30},    {1, 100},   {419, 423}, {23, 23},   {200, 215}, {300, 320},
                    {1000, 1040}, {1, 1},   {2, 2},     {2000, 2040}, {3000, 3040}, {7000, 7040}};
                int64_t a1, b1;
                int genre = static_cast<int>(entre(0, 3));
                if (genre == 0) {
                    std::tie(a1, b1) = un_de(cas);
                } else if (genre < 3) {
                    a1 = entre(1, 3000);
                    b1 = a1 + entre(0, 150);
                } else {
                    a1 = entre(1, 1'000'000);
                    b1 = a1 + entre(0, 40);
                }
                if (pile(0.15)) {
                    dire("50");
                    dire("40");
                }
                if (pile(0.1)) refus_positif(true);
                dire(avec_plus(std::to_string(a1)));
                dire(std::to_string(b1));
                if (pile(0.1)) refus_menu_01();
                bool seul = pile(0.4);
                dire(seul ? "1" : "0");
                for (int64_t N = a1; N <= b1; ++N) {
                    if (choix0 == 3 && !t.prem(ZZ(N))) continue;
                    t.pieces(std::to_string(N));
                }
            }
        }
        if (pile(0.1)) refus_menu("0123");
        dire("0");
    }

    // -----------------------------------------------------------------------
    // Choice 2, and its consultation.

    // Reader refusals of the ranked listing; those that begin with "=" leave
    // `un` set for the rest of the question.
    void refus_rang(int& un) {
        static const std::vector<std::string> r = {"-0", "+0", "05", "**", "x",  "1-2", "+", "-",
                                                   "a",  "=*", "=5=", "==3", "=", "=x", "-05", "+-3",
                                                   "9223372036854775808", "-9223372036854775808",
                                                   "=99999999999999999999", "=-9223372036854775809"};
        int n = static_cast<int>(entre(1, 2));
        for (int x = 0; x < n; ++x) {
            const std::string& mot = un_de(r);
            dire(mot);
            if (mot[0] == '=') un = 1;
        }
        if (pile(0.1)) dire(std::string(200, '3'));
        if (t.npmax == 2 && pile(0.3)) dire("*");  // refused while two primes are held
    }

    // Answers that the listing's own check refuses: it clears `un`.
    void refus_acceptation(int& un) {
        std::string egal = pile(0.5) ? "=" : "";
        if (pile(0.5)) {
            // -K or =-K, K below the largest prime held.
            dire(egal + "-" + std::to_string(entre(1, t.Npremmax() - 1)));
        } else {
            // =K, K below the highest rank held ("=" already given when un is set).
            dire((un ? egal : "=") + std::to_string(entre(1, t.npmax - 1)));
        }
        un = 0;
    }

    void rangs() {
        dire("2");
        int un = 0;
        int n = static_cast<int>(entre(1, 6));
        bool fini = false;
        for (int x = 0; x < n && !fini; ++x) {
            if (pile(0.2)) refus_rang(un);
            if (pile(0.15)) refus_acceptation(un);
            int64_t N = t.npmax, P0 = t.Npremmax();
            int quoi = static_cast<int>(entre(0, 99));
            if (quoi < 15 && N > 2) {
                dire("*");
                consultation();
                continue;  // un stays as it was
            }
            std::string egal = un ? (pile(0.5) ? "=" : "") : "";
            int64_t bout = 0;
            bool au_bout = fin_du_fichier(bout);
            if (un == 0 && quoi < 50) {
                int64_t K = au_bout ? bout - N : pile(0.8) ? entre(1, 120) : entre(1, 400);
                dire((pile(0.1) ? "+" : "") + std::to_string(K));
                t.atteint(N + K);
            } else if (quoi < 65) {
                int64_t K = au_bout ? bout : N + (pile(0.2) ? 0 : entre(1, 250));
                dire((un ? egal : pile(0.85) ? "=" : "=+") + std::to_string(K));
                t.atteint(K);
            } else if (quoi < 90) {
                int64_t B = au_bout ? std::max(P0, P()[static_cast<std::size_t>(bout)] + entre(-2, 2))
                                    : P0 + (pile(0.15) ? 0 : entre(1, 2500));
                dire((un ? egal : (pile(0.5) ? "=" : "")) + "-" + std::to_string(B));
                t.atteint(rang_apres(B));
            } else {
                dire((un ? egal : (pile(0.5) ? "=" : "")) + "0");
                fini = true;
            }
            un = 0;
        }
        if (!fini) {
            if (pile(0.2)) refus_rang(un);
            dire(pile(0.7) ? "0" : "=0");
        }
    }

    void rang_limite(int64_t N) {
        if (pile(0.2)) {
            dire(std::to_string(N + entre(1, 50)));
            if (pile(0.3)) dire("9223372036854775807");
        }
        if (pile(0.1)) refus_positif(false);
    }

    std::pair<int64_t, int64_t> deux(int64_t haut, int64_t largeur) {
        int64_t a1 = entre(1, haut);
        int64_t b1 = std::min(haut, a1 + entre(0, largeur));
        if (pile(0.1)) b1 = a1;
        return {a1, b1};
    }

    void consultation() {
        int64_t N = t.npmax, P0 = t.Npremmax();
        int n = static_cast<int>(entre(1, 4));
        for (int x = 0; x < n; ++x) {
            if (pile(0.15)) refus_menu("012345");
            int c = static_cast<int>(entre(1, 5));
            dire(std::to_string(c));
            if (c == 1) {
                rang_limite(N);
                dire(avec_plus(std::to_string(pile(0.2) ? (pile(0.5) ? 1 : N) : entre(1, N))));
            } else if (c == 2) {
                rang_limite(P0);
                int64_t B = pile(0.2) ? un_de(std::vector<int64_t>{1, 2, 3, P0, P0 - 1}) : entre(1, P0);
                dire(std::to_string(std::max<int64_t>(B, 1)));
            } else if (c == 3) {
                if (pile(0.15) && N > 1) {  // lower rank above the upper one: both asked again
                    dire(std::to_string(N));
                    dire(std::to_string(N - 1));
                }
                auto [a1, b1] = deux(N, 250);
                rang_limite(N);
                dire(std::to_string(a1));
                dire(avec_plus(std::to_string(b1)));
            } else {
                if (pile(0.15)) {
                    dire(std::to_string(P0));
                    dire(std::to_string(P0 - 1));
                }
                auto [a1, b1] = pile(0.3) ? std::pair<int64_t, int64_t>{1, P0} : deux(P0, 2000);
                rang_limite(P0);
                dire(std::to_string(a1));
                dire(std::to_string(b1));
                if (c == 5) {
                    if (pile(0.1)) refus_positif(false);
                    dire(std::to_string(un_de(std::vector<int64_t>{2, 2, 2, 4, 6, 6, 1, 3, 10, 12, 30, 1000})));
                    if (pile(0.3)) dire("1");
                    if (pile(0.1)) refus_positif(false);
                    dire(std::to_string(un_de(std::vector<int64_t>{2, 2, 2, 3, 3, 4, 5})));
                }
            }
        }
        if (pile(0.1)) refus_menu("012345");
        dire("0");
    }
};

// ---------------------------------------------------------------------------
// Running and comparing.

std::string echapper(const std::string& s) {
    std::string o;
    for (unsigned char c : s) {
        if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else if (c == '\r') o += "\\r";
        else if (c == '\\') o += "\\\\";
        else if (c < 32 || c > 126) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

// The first difference of two texts, with what surrounds it; empty when equal.
std::string ecart(const std::string& nom, const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a == b) return "";
    std::ostringstream o;
    if (!a || !b) {
        o << nom << ": " << (a ? "present" : "absent") << " for the program, " << (b ? "present" : "absent")
          << " for the reference\n";
        return o.str();
    }
    std::size_t d = 0;
    while (d < a->size() && d < b->size() && (*a)[d] == (*b)[d]) ++d;
    std::size_t avant = d > 120 ? d - 120 : 0;
    o << nom << ": first difference at byte " << d << " (sizes " << a->size() << " and " << b->size() << ")\n"
      << "  common before: \"" << echapper(a->substr(avant, d - avant)) << "\"\n"
      << "  program:       \"" << echapper(a->substr(d, 120)) << "\"\n"
      << "  reference:     \"" << echapper(b->substr(d, 120)) << "\"\n";
    return o.str();
}

// Answers joined by blanks of every kind the reader skips.
std::string entree_de(const std::vector<std::string>& mots, Tirage& tir, bool jusqua_la_fin) {
    std::string e;
    for (std::size_t x = 0; x < mots.size(); ++x) {
        e += mots[x];
        if (x + 1 == mots.size() && !jusqua_la_fin) break;
        int s = static_cast<int>(tir.entre(0, 19));
        e += s < 12 ? " " : s < 16 ? "\n" : s < 17 ? "\t" : s < 18 ? "  \n " : s < 19 ? "\r\n" : tir.pile(0.8) ? "\n\n\t " : "\v\f";
    }
    return e;
}

struct Paire {
    essai::Resultat programme, reference;
};

Paire lancer_les_deux(const std::string& entree, const std::string& d_prog, const std::string& d_ref) {
    essai::Options o;
    o.delai_max = 60;
    o.dossier = d_prog;
    Paire p;
    p.programme = essai::lancer(entree, o);
    o.dossier = d_ref;
    o.programme = REFERENCE_EXE;
    p.reference = essai::lancer(entree, o);
    return p;
}

// Compares one run of both; returns the report of the first differences.
std::string comparer(const Paire& p) {
    std::string e;
    e += ecart("standard output", p.programme.sortie, p.reference.sortie);
    e += ecart("./liste2.txt", p.programme.liste, p.reference.liste);
    e += ecart("./NN2.txt", p.programme.compte, p.reference.compte);
    e += ecart("standard error", p.programme.erreur, p.reference.erreur);
    if (p.programme.statut != p.reference.statut)
        e += "exit status: " + std::to_string(p.programme.statut) + " for the program, " +
             std::to_string(p.reference.statut) + " for the reference\n";
    return e;
}

const std::string kDebutMenu = " \n   POUR MODIFIER LA TAILLE";

int menus(const std::string& s) {
    int n = 0;
    for (std::size_t q = s.find(kDebutMenu); q != std::string::npos; q = s.find(kDebutMenu, q + 1)) ++n;
    return n;
}

// Files a session may start from: none, or an intact list with its count.
struct Depart {
    std::optional<std::string> liste, compte;
    std::string nom;
};

Depart depart(Tirage& tir) {
    Depart d;
    int genre = static_cast<int>(tir.entre(0, 9));
    if (genre < 5) {
        d.nom = "no files";
    } else if (genre < 8) {
        long n = tir.un_de(std::vector<long>{2, 3, 4, 10, 25, 100, 101, 500, 1000, 5000, 20000});
        d.liste = essai::liste_de(n);
        d.compte = std::to_string(n);
        d.nom = "the first " + std::to_string(n) + " primes";
    } else if (genre < 9) {
        d.liste = essai::liste_de(12);
        d.nom = "a list without its count";
    } else {
        d.compte = "7";
        d.nom = "a count without its list";
    }
    return d;
}

// Runs `sessions` sessions drawn from `graine`; `suites` of them are each
// followed by a second session in the same folders, on the files left.
void serie(std::uint64_t graine, int sessions, int fonctions_max, double suites,
           const std::function<void(Tirage&)>& regler = {}) {
    Tirage tir(graine);
    if (regler) regler(tir);
    for (int s = 0; s < sessions; ++s) {
        Depart dep = depart(tir);
        int tours = tir.pile(suites) ? 2 : 1;
        std::string d_prog = essai::dossier_temporaire(), d_ref = essai::dossier_temporaire();
        for (const std::string& dossier : {d_prog, d_ref}) {
            if (dep.liste) essai::ecrire(dossier + "/liste2.txt", *dep.liste);
            if (dep.compte) essai::ecrire(dossier + "/NN2.txt", *dep.compte);
        }
        std::string histoire;
        tir.fichier = dep.liste && dep.compte ? std::stoll(*dep.compte) : 2;
        for (int tour = 1; tour <= tours; ++tour) {
            Session se = tir.session(fonctions_max);
            // Now and then the answers stop short: the end of input at a question.
            bool coupe = tir.pile(0.12);
            if (coupe) {
                se.mots.resize(static_cast<std::size_t>(tir.entre(0, static_cast<int64_t>(se.mots.size()) - 1)));
                se.fin_par_zero = false;
            }
            std::string entree = entree_de(se.mots, tir, tir.pile(0.8));
            histoire += "  run " + std::to_string(tour) + " answers: '" + echapper(entree) + "'\n";
            Paire p = lancer_les_deux(entree, d_prog, d_ref);
            std::string e = comparer(p);
            if (p.reference.compte) tir.fichier = std::stoll(*p.reference.compte);
            if (!e.empty())
                FAIL() << "seed " << graine << ", session " << s << ", starting from " << dep.nom << "\n"
                       << histoire << e
                       << "(to replay a run: printf '%b' '<its answers>' | premiers, in a folder holding the files "
                          "it started from)\n";
            if (se.fin_par_zero) {
                // The answers went to the questions they were drawn for.
                ASSERT_EQ(menus(p.reference.sortie), se.fonctions + 1)
                    << "the drawing lost step with the dialogue: seed " << graine << ", session " << s << "\n"
                    << histoire;
            }
        }
    }
}

// ---------------------------------------------------------------------------

class Differentiel : public ::testing::TestWithParam<int> {};

// Short sessions from fresh or intact files, one to four features each.
TEST_P(Differentiel, SessionsCourtes) { serie(1000 + static_cast<std::uint64_t>(GetParam()), 30, 4, 0.0); }

// A second session on the files the first one left.
TEST_P(Differentiel, SessionsSuivies) { serie(5000 + static_cast<std::uint64_t>(GetParam()), 15, 3, 1.0); }

// Longer sessions, many features one after another.
TEST_P(Differentiel, SessionsLongues) { serie(9000 + static_cast<std::uint64_t>(GetParam()), 5, 9, 0.3); }

// Wide interval listings, counted or listed, among the other features.
TEST_P(Differentiel, IntervallesLarges) {
    serie(13000 + static_cast<std::uint64_t>(GetParam()), 3, 3, 0.3, [](Tirage& t) {
        t.larges = true;
        t.part_intervalles = 60;
    });
}

INSTANTIATE_TEST_SUITE_P(Lots, Differentiel, ::testing::Range(0, 8));

}  // namespace
