// Split counts of consecutive numbers: the last piece of a split of x is a
// suffix of x, and what precedes it is a split of the prefix left.
#include "entiers.h"
#include "effectifs.h"

#include <algorithm>
#include <charconv>

namespace premiers {

namespace {


// W(x), the number of splits of x, satisfies
//   W(x) = sum over m = 1..digits(x) of [x mod 10^m prime] * W(x div 10^m),
// with W of the empty prefix (m = digits(x)) equal to 1: the suffix is the
// last piece, leading zeros and all, and x div 10^m is the number formed by
// the digits before it, which starts at the leading digit of x. For the
// numbers of a chunk [a, b] with n digits, the prefixes x div 10^m fill the
// range [a div 10^m, b div 10^m]: one array per level m holds their counts,
// filled from the shortest prefixes up, so that each number costs one pass
// over its digits and the prefixes shared by neighbouring numbers are
// counted once.
struct Niveaux {
    u64 lo[20];
    std::vector<u32> w[20];
    u32 lire(int m, u64 q) const { return w[m][q - lo[m]]; }
};

// W(x) for x with nd digits at level m (x = N div 10^m for the chunk's N).
// premier_x: whether x is prime, when the caller knows (else -1). With
// sature (count-only mode) only whether a number qualifies matters: the
// levels hold 1 for a prefix with a split and 0 without, the sum over the
// prefixes stops at its first term, and the result is min(W(x), 1), or
// 1 + min(W(x) - 1, 1) for an x known to be prime.
template <bool sature>
inline u32 effectif(u64 x, int nd, int m, const Niveaux& nv, const VueCrible& c, int premier_x = -1) {
    const u32 d = static_cast<u32>(x % 10);
    // A suffix ending in 0, 4, 6 or 8 is even and not 2.
    if ((0x151u >> d) & 1) return 0;
    u32 s = 0;
    if (d == 2 || d == 5) {
        // A suffix ending in 2 or 5 is prime only when its value is 2 or 5:
        // while zeros alone stand above that digit.
        if (nd == 1) return 1;
        u64 q = x / 10;
        for (int mp = 1; mp < nd; ++mp) {
            s += nv.lire(m + mp, q);
            if (sature && s != 0) return 1;
            if (q % 10 != 0) break;
            q /= 10;
        }
        return s;
    }
    u64 q = x, v = 0, p = 1;
    for (int mp = 1; mp < nd; ++mp) {
        u64 q2 = q / 10;
        v += (q - q2 * 10) * p;
        p *= 10;
        q = q2;
        // The prefix's count is at hand; the suffix is looked up only when
        // it matters.
        u32 wq = nv.lire(m + mp, q);
        if (wq != 0 && c.premier(v)) {
            if (sature) return premier_x == 1 ? 2 : 1;
            s += wq;
        }
    }
    if (premier_x >= 0 ? premier_x == 1 : c.premier(x)) ++s;
    return s;
}

void ecrire_entree(std::string& t, u64 n, u32 w) {
    char b[48];
    char* e = std::to_chars(b, b + 24, n).ptr;
    *e++ = '[';
    e = std::to_chars(e, e + 12, w).ptr;
    *e++ = ']';
    *e++ = ' ';
    *e++ = ' ';
    t.append(b, e);
}

template <bool sature>
void calculer(Morceau& m, int choix, const std::atomic<bool>& arret) {
    thread_local Niveaux nv;
    const int n = chiffres_de(m.a);
    const VueCrible& c = m.crible;
    u64 p10 = 1;
    for (int lv = 1; lv < n; ++lv) p10 *= 10;
    // Levels n-1 (the leading digit) down to 1.
    u64 pl = p10;
    for (int lv = n - 1; lv >= 1; --lv, pl /= 10) {
        u64 lo = m.a / pl, hi = m.b / pl;
        nv.lo[lv] = lo;
        nv.w[lv].resize(hi - lo + 1);
        for (u64 x = lo; x <= hi; ++x) nv.w[lv][x - lo] = effectif<sature>(x, n - lv, lv, nv, c);
        if (arret.load(std::memory_order_relaxed)) {
            m.coupe = true;
            return;
        }
    }
    // In count-only mode the one-number enumeration stops at the split that
    // makes the number qualify, and w1 holds that many.
    const u32 voulu = choix == 3 ? 2 : 1;
    u64 ecart = 0;
    for (u64 x = m.a;; ++x) {
        if (++ecart == 4096) {
            ecart = 0;
            if (arret.load(std::memory_order_relaxed)) {
                m.coupe = true;
                return;
            }
        }
        u32 w = 0;
        bool examine = true;
        if (choix == 3) {
            const u32 d = static_cast<u32>(x % 10);
            examine = ((0x28Au >> d) & 1) ? c.premier(x) : (x == 2 || x == 5);
            if (examine) w = effectif<sature>(x, n, 0, nv, c, 1);
        } else {
            w = effectif<sature>(x, n, 0, nv, c);
        }
        if (examine) {
            m.w1_fin = sature && w > voulu ? voulu : w;
            if (w >= voulu) {
                ++m.gardes;
                if (!sature) {
                    ecrire_entree(m.texte, x, w);
                    m.nombres.push_back(static_cast<u32>(x - m.a));
                    m.fins.push_back(static_cast<u32>(m.texte.size()));
                }
            }
            if (x == m.b) m.stop2_fin = sature && w >= voulu;
        }
        if (x == m.b) break;
    }
}

}  // namespace

void calculer_morceau(Morceau& m, int choix, bool compter, const std::atomic<bool>& arret) {
    // The numbers of the chunk themselves are tested most: those the sieve
    // does not reach are sieved here, as one window. Sieving a window takes
    // the primes up to its root; beyond 2^46 that costs more than a test of
    // each number.
    m.crible.fenetre = nullptr;
    m.crible.lo = m.crible.hi = 0;
    if (m.b >= m.crible.fin && m.b < (1ull << 46)) {
        u64 lo = std::max(m.a, m.crible.fin) / 128 * 128;
        cribler_fenetre(lo, m.b + 1, m.fenetre);
        m.crible.fenetre = m.fenetre.data();
        m.crible.lo = lo;
        m.crible.hi = m.b + 1;
    }
    m.texte.clear();
    m.nombres.clear();
    m.fins.clear();
    m.gardes = 0;
    m.w1_fin = -1;
    m.stop2_fin = false;
    m.coupe = false;
    if (compter)
        calculer<true>(m, choix, arret);
    else
        calculer<false>(m, choix, arret);
}

}  // namespace premiers
