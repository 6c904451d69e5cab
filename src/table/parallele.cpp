// Pieces of work produced on worker threads and consumed in order by the
// caller: the engine, the listings and their output use it on every core.
#include "parallele.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "tableau.h"

namespace premiers {

unsigned coeurs() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {

// Small stacks: under an address-space limit, a dozen threads of the
// default 8 MiB each would take room the prime table needs.
constexpr std::size_t kPile = 1 << 20;

struct Chantier {
    EnOrdre& t;
    std::size_t fenetre;
    std::mutex m;
    std::condition_variable ouvriers, maitre;
    std::int64_t prochain = 0;  // next piece to claim
    std::int64_t consommes = 0; // pieces consumed: slots of pieces below it are free
    std::int64_t fin = std::numeric_limits<std::int64_t>::max();  // first piece that is not
    bool arret = false;
    std::vector<std::int64_t> fait;  // by slot: the piece it holds, -1 none
    std::vector<char> existe;
    std::vector<std::exception_ptr> erreur;

    Chantier(EnOrdre& tt, std::size_t f) : t(tt), fenetre(f), fait(f, -1), existe(f, 0), erreur(f) {}

    void travailler() {
        std::unique_lock<std::mutex> verrou(m);
        while (!arret) {
            if (prochain < fin && prochain < consommes + static_cast<std::int64_t>(fenetre)) {
                std::int64_t k = prochain++;
                std::size_t s = static_cast<std::size_t>(k % static_cast<std::int64_t>(fenetre));
                verrou.unlock();
                bool r = false;
                std::exception_ptr e;
                try {
                    r = t.produire(k, s);
                } catch (...) {
                    e = std::current_exception();
                }
                verrou.lock();
                existe[s] = r;
                erreur[s] = e;
                fait[s] = k;
                if (!r && k < fin) fin = k;
                maitre.notify_one();
            } else {
                ouvriers.wait(verrou);
            }
        }
    }
};

void* lancer(void* c) {
    static_cast<Chantier*>(c)->travailler();
    return nullptr;
}

}  // namespace

std::size_t fenetre_pour(std::uint64_t octets) {
    return std::min<std::size_t>(2 * coeurs(), std::max<std::uint64_t>(memoire_libre() / 16 / octets, 1));
}

void en_ordre(EnOrdre& t, std::size_t fenetre) {
    if (fenetre == 0) fenetre = 1;
    const unsigned nb = static_cast<unsigned>(std::min<std::size_t>(coeurs(), fenetre));
    Chantier c(t, fenetre);
    std::vector<pthread_t> fils;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kPile);
    for (unsigned w = 0; w < nb; ++w) {
        pthread_t th;
        if (pthread_create(&th, &attr, lancer, &c) != 0) break;
        fils.push_back(th);
    }
    pthread_attr_destroy(&attr);
    auto finir = [&] {
        {
            std::lock_guard<std::mutex> v(c.m);
            c.arret = true;
        }
        c.ouvriers.notify_all();
        for (pthread_t th : fils) pthread_join(th, nullptr);
    };
    try {
        for (std::int64_t k = 0;; ++k) {
            std::size_t s = static_cast<std::size_t>(k % static_cast<std::int64_t>(fenetre));
            bool r;
            if (fils.empty()) {
                r = t.produire(k, s);
            } else {
                std::unique_lock<std::mutex> verrou(c.m);
                c.maitre.wait(verrou, [&] { return c.fait[s] == k; });
                if (c.erreur[s]) std::rethrow_exception(c.erreur[s]);
                r = c.existe[s];
            }
            if (!r || !t.consommer(k, s)) break;
            if (!fils.empty()) {
                {
                    std::lock_guard<std::mutex> v(c.m);
                    c.consommes = k + 1;
                }
                // One slot more is free: one worker may take a piece.
                c.ouvriers.notify_one();
            }
        }
    } catch (...) {
        finir();
        throw;
    }
    finir();
}

}  // namespace premiers
