// Pieces of work produced on worker threads and consumed in order by the
// caller: the engine, the listings and their output use it on every core.
#include "parallele.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "lanceur.h"
#include "tableau.h"

namespace premiers {

namespace {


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

}  // namespace

std::size_t fenetre_pour(std::uint64_t octets) {
    return std::min<std::size_t>(2 * coeurs(), std::max<std::uint64_t>(memoire_libre() / 16 / octets, 1));
}

void en_ordre(EnOrdre& t, std::size_t fenetre) {
    if (fenetre == 0) fenetre = 1;
    const unsigned nb = static_cast<unsigned>(std::min<std::size_t>(coeurs(), fenetre));
    Chantier c(t, fenetre);
    Fils fils(kPileCourte);
    fils.lancer(nb, [&c] { c.travailler(); });
    const bool seul = fils.nombre() == 0;
    auto finir = [&] {
        {
            std::lock_guard<std::mutex> v(c.m);
            c.arret = true;
        }
        c.ouvriers.notify_all();
        fils.joindre();
    };
    try {
        for (std::int64_t k = 0;; ++k) {
            std::size_t s = static_cast<std::size_t>(k % static_cast<std::int64_t>(fenetre));
            bool r;
            if (seul) {
                r = t.produire(k, s);
            } else {
                std::unique_lock<std::mutex> verrou(c.m);
                c.maitre.wait(verrou, [&] { return c.fait[s] == k; });
                if (c.erreur[s]) std::rethrow_exception(c.erreur[s]);
                r = c.existe[s];
            }
            if (!r || !t.consommer(k, s)) break;
            if (!seul) {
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
