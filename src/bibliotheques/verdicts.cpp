// Proven verdicts of many numbers on every core: a probable-prime test sorts
// out the composites, then the probable primes are proven, the largest first.
#include "verdicts.h"

#include <flint/fmpz.h>
#include <flint/ulong_extras.h>
#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>

#include "bibliotheques.h"
#include "courbes.h"
#include "factorisation.h"
#include "lanceur.h"
#include "signaux.h"

namespace premiers {

using NTL::ZZ;

namespace {

// A FLINT integer holding the value of a ZZ, through its bytes.
struct Entier {
    fmpz_t v;
    explicit Entier(const ZZ& n) {
        fmpz_init(v);
        long nb = NTL::NumBytes(n);
        thread_local std::vector<unsigned char> octets;
        octets.resize(static_cast<std::size_t>(std::max(nb, 1L)));
        NTL::BytesFromZZ(octets.data(), n, nb);
        mpz_t z;
        mpz_init(z);
        mpz_import(z, static_cast<std::size_t>(nb), -1, 1, 0, 0, octets.data());
        fmpz_set_mpz(v, z);
        mpz_clear(z);
    }
    ~Entier() { fmpz_clear(v); }
    Entier(const Entier&) = delete;
    Entier& operator=(const Entier&) = delete;
};

// FLINT's proof takes a fifth of a second at 100 digits, more above: the
// helpers take numbers up to this size, so that a signal stops them soon;
// the larger ones go to PARI's proof on the calling thread (in a child on
// several threads for the largest).
constexpr long kBitsAides = 333;

// The calling thread and up to `aides` helper threads run corps(arret,
// principal) until each returns; the helpers return once arret is set. A
// helper that cannot be started leaves its share to the others. Signals go
// to the calling thread: on one, the helpers are stopped and joined before
// it is acted on. attente() is called on the calling thread every few
// milliseconds while it waits for the helpers.
template <class F, class G>
void en_equipe(unsigned aides, F&& corps, G&& attente) {
    std::atomic<bool> arret{false};
    std::mutex mu;
    std::condition_variable fini;
    unsigned actifs = 0;
    Fils fils;  // the libraries' default stacks
    struct Arret {
        std::atomic<bool>& a;
        Fils& f;
        ~Arret() {
            a = true;
            f.joindre();
        }
    } garde{arret, fils};
    for (unsigned q = 0; q < aides; ++q) {
        {
            std::lock_guard<std::mutex> g(mu);
            ++actifs;
        }
        bool lance = fils.lancer([&] {
                try {
                    corps(arret, false);
                } catch (...) {
                    // Memory ran out in a library: the calling thread does
                    // what this one left.
                }
                std::lock_guard<std::mutex> g(mu);
                --actifs;
                fini.notify_all();
            });
        if (!lance) {
            std::lock_guard<std::mutex> g(mu);
            --actifs;
            break;
        }
    }
    corps(arret, true);
    std::unique_lock<std::mutex> g(mu);
    while (actifs != 0) {
        if (signal_recu) {
            g.unlock();
            arret = true;
            fils.joindre();
            verifier_signal();
            g.lock();
            break;
        }
        fini.wait_for(g, std::chrono::milliseconds(10));
        g.unlock();
        attente();
        g.lock();
    }
}

unsigned aides_pour(std::size_t n, std::size_t par_aide) {
    unsigned c = fils_ideaux(coeurs(), 8ull << 20);
    return static_cast<unsigned>(std::min<std::size_t>(c - 1, n / par_aide));
}

}  // namespace

bool probable_premier(const ZZ& n) {
    if (n < 2) return false;
    if (NTL::NumBits(n) <= 64) return n_is_prime(NTL::conv<unsigned long>(n)) != 0;
    // GMP's Baillie-PSW test, FLINT's as well, without FLINT's load where
    // the program loads it late.
    long nb = NTL::NumBytes(n);
    thread_local std::vector<unsigned char> octets;
    octets.resize(static_cast<std::size_t>(nb));
    NTL::BytesFromZZ(octets.data(), n, nb);
    mpz_t z;
    mpz_init(z);
    mpz_import(z, static_cast<std::size_t>(nb), -1, 1, 0, 0, octets.data());
    const bool r = mpz_probab_prime_p(z, 1) > 0;
    mpz_clear(z);
    return r;
}

void verdicts_prouves(const std::vector<ZZ>& n, std::vector<char>& premier,
                      const std::function<void(std::size_t)>& avancer) {
    const std::size_t total = n.size();
    premier.assign(total, 0);
    if (total == 0) return;
    std::atomic<std::size_t> faits{0};
    auto signaler = [&] {
        if (avancer) avancer(faits.load(std::memory_order_relaxed));
    };
    // etat[q]: 0 not looked at, 1 settled in premier[q], 2 a probable prime
    // still to prove. Each is written by the thread that took q, and read
    // once the helpers are joined: what one of them left undone (its memory
    // ran out) is done then on the calling thread.
    std::vector<char> etat(total, 0);
    auto classer = [&](std::size_t q) {
        const ZZ& x = n[q];
        if (NTL::NumBits(x) <= 64) {
            premier[q] = x >= 2 && n_is_prime(NTL::conv<unsigned long>(x)) ? 1 : 0;
            etat[q] = 1;
        } else {
            etat[q] = probable_premier(x) ? 2 : 1;
        }
        if (etat[q] == 1) faits.fetch_add(1, std::memory_order_relaxed);
    };
    // The composites first: most fall to the test's trial division in well
    // under a microsecond, the others in tens of microseconds.
    std::atomic<std::size_t> suivant{0};
    en_equipe(
        aides_pour(total, 256),
        [&](const std::atomic<bool>& arret, bool principal) {
            for (std::size_t q; !arret && (q = suivant.fetch_add(1)) < total;) {
                if (principal && signal_recu) return;
                classer(q);
            }
        },
        signaler);
    verifier_signal();
    std::vector<std::size_t> a_prouver;
    for (std::size_t q = 0; q < total; ++q) {
        if (etat[q] == 0) classer(q);
        if (etat[q] == 2) a_prouver.push_back(q);
    }
    if (a_prouver.empty()) return;
    // The largest first: the calling thread takes them from the front, the
    // helpers the ones within their size from the back.
    std::stable_sort(a_prouver.begin(), a_prouver.end(),
                     [&](std::size_t x, std::size_t y) { return NTL::NumBits(n[x]) > NTL::NumBits(n[y]); });
    std::mutex mu;
    std::size_t devant = 0, derriere = a_prouver.size();  // [devant, derriere) not yet taken
    en_equipe(
        aides_pour(a_prouver.size(), 1),
        [&](const std::atomic<bool>& arret, bool principal) {
            for (;;) {
                if (arret || (principal && signal_recu)) return;
                std::size_t q;
                {
                    std::lock_guard<std::mutex> g(mu);
                    if (devant == derriere) return;
                    if (principal) {
                        q = a_prouver[devant++];
                    } else {
                        if (NTL::NumBits(n[a_prouver[derriere - 1]]) > kBitsAides) return;
                        q = a_prouver[--derriere];
                    }
                }
                if (principal) {
                    premier[q] = premier_prouve(n[q]) ? 1 : 0;
                } else {
                    Entier e(n[q]);
                    int r = fmpz_is_prime(e.v);
                    // Not concluded: left to PARI's proof, below.
                    if (r < 0) continue;
                    premier[q] = r ? 1 : 0;
                }
                etat[q] = 1;
                faits.fetch_add(1, std::memory_order_relaxed);
                if (principal) signaler();
            }
        },
        signaler);
    for (std::size_t q : a_prouver) {
        if (etat[q] == 1) continue;
        verifier_signal();
        premier[q] = premier_prouve(n[q]) ? 1 : 0;
        etat[q] = 1;
    }
}

bool facteur_par_courbes(const ZZ& n, unsigned courbes, unsigned long b1,
                         const std::function<bool(const ZZ&)>& accepte) {
    const std::string decimal = texte(n);
    std::atomic<unsigned> tirees{0};
    std::atomic<bool> trouve{false};
    std::mutex mu;
    // The factors the curves found, judged on the calling thread.
    std::vector<ZZ> facteurs;
    // The divisors of n judged so far. Two curves often find two different
    // ones (p q and q, say, where only p is accepted): their gcd and the
    // quotients by it are divisors of n too, whose judgement costs nothing.
    std::vector<ZZ> vus;
    auto juger = [&] {
        std::vector<ZZ> f;
        {
            std::lock_guard<std::mutex> g(mu);
            f.swap(facteurs);
        }
        ZZ d;
        for (const ZZ& x : f) {
            if (trouve) return;
            if (accepte(x) || accepte(n / x)) trouve = true;
            for (std::size_t q = 0; q < vus.size() && !trouve; ++q) {
                GCD(d, x, vus[q]);
                if (d > 1 && (accepte(d) || accepte(x / d) || accepte(vus[q] / d))) trouve = true;
            }
            vus.push_back(x);
            vus.push_back(n / x);
        }
    };
    en_equipe(
        aides_pour(courbes, 4),
        [&](const std::atomic<bool>& arret, bool principal) {
            // Curve k is the same whatever thread draws it.
            unsigned k;
            while (!arret && !trouve && (k = tirees.fetch_add(1)) < courbes) {
                if (principal && signal_recu) return;
                std::string f = une_courbe(decimal, static_cast<double>(b1), 2 + k);
                if (!f.empty()) {
                    std::lock_guard<std::mutex> g(mu);
                    facteurs.push_back(nombre(f));
                }
                // What the helpers found too: the first success ends every
                // thread's search after its current curve.
                if (principal) juger();
            }
        },
        juger);
    verifier_signal();
    juger();
    return trouve;
}

}  // namespace premiers
