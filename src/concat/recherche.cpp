// The search's numbers cut into chunks that threads count, merged in order by
// the main thread, which alone writes the output and touches the prime table.
#include "bornes.h"
#include "entiers.h"
#include "recherche.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include <flint/ulong_extras.h>

#include <primecount.hpp>
#include <primesieve.hpp>

#include "bibliotheques.h"
#include "decoupe.h"
#include "effectifs.h"
#include "etat.h"
#include "lanceur.h"
#include "moteur.h"
#include "progres.h"
#include "signaux.h"
#include "sortie.h"
#include "voie.h"

namespace premiers {

namespace {


// One number as the search examined it before chunks: its primality test
// (choice 3), the scan of its pieces, the enumeration of its splits.
void examiner_un(int seuil, int voulu) {
    stop2 = 0;
    S = debu;
    if (choix0 != 3 || prem() == 1) {
        P1 = debu;
        P2 = debu;
        extraire_chiffres();
        scanner_pieces();
        enumerer(false, seuil);
        if (w1 >= voulu || stop2 == 1) {
            ++w2;
            if (compter == 0) sortie << P2 << "[" << w1 << "]  ";
        }
    }
}

// In the library way, the verdicts of a few hundred numbers' pieces are
// found together, on every core, before those numbers are examined.
void un_a_un(int seuil, int voulu) {
    const bool en_lot = voie_des_tests() == Voie::sans_table;
    ZZ prets = debu - 1;  // the numbers up to it have their verdicts
    while (debu <= fin) {
        verifier_signal();
        progres(debu);
        if (en_lot && debu > prets) {
            prets = debu + 255;
            if (prets > fin) prets = fin;
            verdicts_des_nombres(debu, prets);
        }
        examiner_un(seuil, voulu);
        debu += 1;
    }
}

// A test of S below Npremmax^2 needs only primes the table holds: it changes
// neither the table nor the files. Every piece of x is at most x, so a number
// below this square is examined without any effect on them.
u128 carre_atteint() { return static_cast<u128>(Npremmax) * static_cast<u128>(Npremmax); }

// The pieces that examining x tests, in the order the one-number scan tests
// them: with choice 3, x itself first, and nothing more when it is not
// prime; then every piece from the leading digit, then, if one of them is
// prime, every piece from each later digit. tester(v, prime) is called on each.
template <class F>
void pieces_de(u64 x, const VueCrible& c, F&& tester) {
    if (choix0 == 3) {
        bool p = c.premier(x);
        tester(x, p);
        if (!p) return;
    }
    char d[20];
    int n = 0;
    for (u64 y = x; y != 0; y /= 10) d[n++] = static_cast<char>(y % 10);
    std::reverse(d, d + n);
    for (int t = 0; t < n; ++t) {
        bool trouve = false;
        u64 v = 0;
        for (int u = t; u < n; ++u) {
            v = v * 10 + static_cast<u64>(d[u]);
            bool p = c.premier(v);
            trouve = trouve || p;
            tester(v, p);
        }
        if (t == 0 && !trouve) return;
    }
}

// Whether a composite v (at least Npremmax^2) has a prime factor in the table:
// its trial division then ends within the primes held.
bool facteur_tenu(u64 v) {
    for (std::int64_t r = 1; r <= npmax; ++r)
        if (v % static_cast<u64>(Nprem[r]) == 0) return true;
    return false;
}

// The prime a test of v brings the table to when the largest prime held is
// pmax, or 0 when the test ends within the primes held: at or above pmax^2, a
// prime v needs the first prime above its root, a composite one its smallest
// factor when that lies above pmax.
u64 atteinte(u64 v, bool premier, u64 pmax) {
    if (v < 4 || static_cast<u128>(v) < static_cast<u128>(pmax) * pmax) return 0;
    if (premier) return n_nextprime(n_sqrt(v), 1);
    if (facteur_tenu(v)) return 0;
    u64 pf = flint_plus_petit_facteur(v);
    return pf > pmax ? pf : 0;
}

// The tests of the pieces of x made through prem where they bring primes into
// the table, one after another as the one-number scan made them. The tests
// that end within the primes held change nothing and are not made.
void tests_de(u64 x, const VueCrible& c) {
    pieces_de(x, c, [](u64 v, bool premier) {
        if (atteinte(v, premier, static_cast<u64>(Npremmax)) == 0) return;
        S = NTL::conv<ZZ>(static_cast<unsigned long>(v));
        prem();
    });
}

// One prime test of p^2 (p prime, above Npremmax): the trial division meets no
// divisor before p, so the table is brought exactly to p.
void test_du_carre(u64 p) {
    S = NTL::conv<ZZ>(static_cast<unsigned long>(p));
    S *= S;
    prem();
}

// Brings the table to the last of the primes q that a chunk's tests would
// bring it to one after another (increasing, all above Npremmax). Those tests
// read the primes from the list file while its count covers them and compute
// the others; the last test that only read leaves the file's read position
// behind its prime. Two runs do the same: one to the last prime the file
// holds among the q, one to the last q.
void amener_a(const std::vector<u64>& q) {
    lire_compte();
    if (NN > npmax && q.size() > 1) {
        // The prime of rank NN, on one thread: primesieve's own threads,
        // started outside the launcher, end the program where the system
        // refuses one (a task limit), and primecount's on one thread takes
        // milliseconds where a sieve up to it took longer on every core.
        fils_des_bibliotheques(kPrimesieve | kPrimecount, 1);
        u64 dernier_lu = static_cast<u64>(primecount::nth_prime(NN));
        auto it = std::upper_bound(q.begin(), q.end(), dernier_lu);
        if (it != q.begin() && it != q.end()) test_du_carre(*(it - 1));
    }
    test_du_carre(q.back());
}

// An upper bound on the rank of the prime p.
std::int64_t rang_au_plus(u64 p) {
    if (p < 100) return 30;
    return static_cast<std::int64_t>(bornes::pi_max(static_cast<double>(p))) + 1;
}

// Signals go to the main thread, which stops the workers before acting on them.
void bloquer_signaux() {
    sigset_t e;
    sigemptyset(&e);
    sigaddset(&e, SIGINT);
    sigaddset(&e, SIGTERM);
    sigaddset(&e, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &e, nullptr);
}

struct Case {
    Morceau m;
    bool fait = false;
    bool echec = false;  // memory ran out in the worker
};

// The worker threads: they take chunks from a queue and mark each one done.
class Atelier {
public:
    Atelier(unsigned n, int choix, bool compte) : choix_(choix), compte_(compte), fils_(kPileCourte) {
        // Workers the system refuses are done without: attendre counts the
        // chunks still queued itself.
        fils_.lancer(n, [this] { boucle(); });
    }
    ~Atelier() { arreter(); }

    void confier(Case* c) {
        std::lock_guard<std::mutex> g(mu_);
        c->fait = false;
        c->echec = false;
        file_.push_back(c);
        travail_.notify_one();
    }
    // Waits for c, meanwhile counting chunks still queued itself (on a
    // loaded machine the workers may not be running); false when a signal
    // arrived first.
    bool attendre(Case& c) {
        std::unique_lock<std::mutex> g(mu_);
        while (!c.fait) {
            if (signal_recu) return false;
            if (!file_.empty()) {
                executer(g);
                continue;
            }
            fait_.wait_for(g, std::chrono::milliseconds(50));
        }
        return true;
    }
    // Whether c is counted, without waiting.
    bool pret(const Case& c) {
        std::lock_guard<std::mutex> g(mu_);
        return c.fait;
    }
    void arreter() {
        {
            std::lock_guard<std::mutex> g(mu_);
            arret_ = true;
            travail_.notify_all();
        }
        fils_.joindre();
    }

private:
    void boucle() {
        bloquer_signaux();
        std::unique_lock<std::mutex> g(mu_);
        for (;;) {
            travail_.wait(g, [this] { return arret_.load() || !file_.empty(); });
            if (arret_) return;
            executer(g);
        }
    }

    // Takes the first chunk of the queue and counts it, the lock held by g
    // released meanwhile.
    void executer(std::unique_lock<std::mutex>& g) {
        Case* c = file_.front();
        file_.pop_front();
        g.unlock();
        bool echec = false;
        try {
            calculer_morceau(c->m, choix_, compte_, arret_);
        } catch (const std::bad_alloc&) {
            echec = true;
        }
        g.lock();
        c->echec = echec;
        c->fait = true;
        fait_.notify_all();
    }

    const int choix_;
    const bool compte_;
    std::mutex mu_;
    std::condition_variable travail_, fait_;
    std::deque<Case*> file_;
    std::atomic<bool> arret_{false};
    Fils fils_;
};

// Writes out a chunk's entries in order, the table and the files brought
// first to where the one-number scan of its numbers would have left them.
// Only a number at or above the square of the largest prime held can test a
// piece that needs more primes. Where the memory left might not hold that
// table, the tests are made one by one between the entries, so that a
// request abandoned for want of memory stops at the same entry as it always
// did.
void fusionner_un_a_un(const Morceau& m) {
    std::size_t e = 0, ecrit = 0;
    for (u64 x = m.a;;) {
        u128 c = carre_atteint();
        if (c > m.b) break;
        if (x < c) x = static_cast<u64>(c);
        std::size_t f = ecrit;
        while (e < m.nombres.size() && m.a + m.nombres[e] < x) f = m.fins[e++];
        if (f > ecrit) sortie << std::string_view(m.texte.data() + ecrit, f - ecrit);
        ecrit = f;
        tests_de(x, m.crible);
        if (x == m.b) break;
        ++x;
    }
    if (ecrit < m.texte.size()) sortie << std::string_view(m.texte.data() + ecrit, m.texte.size() - ecrit);
}

// The chunks g[0..n), consecutive, merged at once. The largest prime the
// tests of their numbers would bring in is found first, following how each
// one raises the next one's square; one prime test of its square then brings
// the table to it in one engine run, with the same primes and files as one
// run per test, before their entries are written. Where the memory left might
// not hold that table, or when tests_en_lot is false, each chunk goes its own
// way, its tests one by one.
void fusionner(Case* const* g, std::size_t n, std::int64_t& gardes, bool tests_en_lot) {
    u64 pmax = static_cast<u64>(Npremmax);
    std::vector<u64> atteints;
    // In the library way the table is left as it is: the entries alone.
    const bool sans_table = voie_des_tests() == Voie::sans_table;
    bool en_lot = tests_en_lot || sans_table;
    if (en_lot && !sans_table) {
        for (std::size_t q = 0; q < n; ++q) {
            const Morceau& m = g[q]->m;
            for (u64 x = m.a;;) {
                u128 c = static_cast<u128>(pmax) * pmax;
                if (c > m.b) break;
                if (x < c) x = static_cast<u64>(c);
                pieces_de(x, m.crible, [&](u64 v, bool premier) {
                    if (u64 p = atteinte(v, premier, pmax)) {
                        pmax = p;
                        atteints.push_back(p);
                    }
                });
                if (x == m.b) break;
                ++x;
            }
        }
        if (pmax > static_cast<u64>(Npremmax)) en_lot = rang_au_plus(pmax) - npmax <= place_table() / 2;
    }
    if (en_lot && pmax > static_cast<u64>(Npremmax)) amener_a(atteints);
    for (std::size_t q = 0; q < n; ++q) {
        const Morceau& m = g[q]->m;
        if (en_lot)
            sortie << std::string_view(m.texte);
        else
            fusionner_un_a_un(m);
        gardes += m.gardes;
        if (m.w1_fin >= 0) w1 = m.w1_fin;
        stop2 = m.stop2_fin ? 1 : 0;
    }
}

void par_morceaux(u64 a, u64 z, const ReglagesRecherche& reglages) {
    const unsigned nt = coeurs();
    CriblePieces crible(std::min<u64>(reglages.plafond_crible, z + 1));
    std::int64_t gardes = w2;
    // A few chunks per thread in flight: the memory stays that of those chunks
    // whatever the width of the range.
    const u64 R = 4 * nt;
    std::vector<Case> anneau(R);
    // Declared after the chunks and the sieve it reads: however the search
    // ends (a signal seen in a prime test throws from the merge), the workers
    // are stopped before those go.
    Atelier atelier(nt, choix0, compter == 1);
    // Count-only chunks hold no entries: four times as many numbers each
    // keep the merges few beside the workers.
    const u64 taille = std::max<u64>(1, compter == 1 ? 4 * reglages.taille_morceau : reglages.taille_morceau);
    u64 prochain = a, confies = 0, fusionnes = 0;
    bool reste = true;
    std::vector<Case*> groupe;
    groupe.reserve(R);
    for (;;) {
        while (reste && confies - fusionnes < R) {
            // A chunk holds numbers of one digit count.
            u64 p10 = 1;
            for (int q = chiffres_de(prochain); q > 0 && p10 <= kFinRapide / 10; --q) p10 *= 10;
            u64 e = std::min({z, prochain + (taille - 1), p10 - 1});
            // The sieve grows with the numbers examined: 16 times as many at
            // most (a sixteenth of a byte each), so that a narrow search far
            // from 0 neither sieves nor holds everything below it.
            if (!crible.couvrir(e + 1, std::min<u64>(e - a + 1, ~u64{0} / 16) * 16)) break;
            Case& c = anneau[confies % R];
            c.m.a = prochain;
            c.m.b = e;
            c.m.crible = crible.vue();
            atelier.confier(&c);
            ++confies;
            if (e == z)
                reste = false;
            else
                prochain = e + 1;
        }
        if (signal_recu) {
            atelier.arreter();
            verifier_signal();
        }
        if (fusionnes == confies) break;
        Case& c = anneau[fusionnes % R];
        if (!atelier.attendre(c)) continue;
        if (c.echec) {
            atelier.arreter();
            throw std::bad_alloc();
        }
        // With it, the chunks after it already counted: one engine run for
        // all, however many the main thread lags behind.
        groupe.clear();
        groupe.push_back(&c);
        bool signal_vu = false;
        for (u64 q = fusionnes + 1; q < confies; ++q) {
            Case& d = anneau[q % R];
            if (reglages.tout_grouper && !atelier.attendre(d)) {
                signal_vu = true;
                break;
            }
            // A chunk whose worker ran out of memory waits its turn: the
            // ones before it are written out first.
            if (!atelier.pret(d) || d.echec) break;
            groupe.push_back(&d);
        }
        if (signal_vu) continue;
        fusionner(groupe.data(), groupe.size(), gardes, reglages.tests_en_lot);
        // How far the search is, and what it found up to there, which a
        // stop at a terminal reports.
        w2 = gardes;
        progres(static_cast<std::int64_t>(groupe.back()->m.b));
        fusionnes += groupe.size();
    }
    w2 = gardes;
}

}  // namespace

void examiner_intervalle(int seuil, int voulu, const ReglagesRecherche& reglages) {
    VoieDesTests voie(voie_de_la_recherche());
    const ZZ borne = NTL::conv<ZZ>(static_cast<unsigned long>(kFinRapide));
    if (reglages.recherche_rapide && debu < borne) {
        u64 depart = NTL::conv<unsigned long>(debu);
        u64 z = fin < borne ? NTL::conv<unsigned long>(fin) : kFinRapide - 1;
        par_morceaux(depart, z, reglages);
        debu = NTL::conv<ZZ>(static_cast<unsigned long>(z));
        debu += 1;
    }
    un_a_un(seuil, voulu);
}

}  // namespace premiers
