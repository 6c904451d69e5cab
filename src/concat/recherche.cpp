// The search's numbers cut into chunks that threads count, merged in order by
// the main thread, which alone writes the output and touches the prime table.
#include "recherche.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "decoupe.h"
#include "effectifs.h"
#include "etat.h"
#include "signaux.h"
#include "sortie.h"

namespace premiers {

bool recherche_rapide = true;
std::uint64_t taille_morceau = 1 << 16;
std::uint64_t plafond_crible = 1ull << 36;

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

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

void un_a_un(int seuil, int voulu) {
    while (debu <= fin) {
        verifier_signal();
        examiner_un(seuil, voulu);
        debu += 1;
    }
}

// The prime tests that examining x makes, in their order, for what they do to
// the table and its files; the splits themselves come from the chunk.
void tests_de(u64 x) {
    S = NTL::conv<ZZ>(static_cast<unsigned long>(x));
    if (choix0 == 3 && prem() != 1) return;
    P2 = S;
    extraire_chiffres();
    scanner_pieces();
}

// A test of S below Npremmax^2 needs only primes the table holds: it changes
// neither the table nor the files. Every piece of x is at most x, so a number
// below this square is examined without any effect on them.
u128 carre_atteint() { return static_cast<u128>(Npremmax) * static_cast<u128>(Npremmax); }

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
    Atelier(unsigned n, int choix, bool compte) : choix_(choix), compte_(compte) {
        for (unsigned q = 0; q < n; ++q) fils_.emplace_back([this] { boucle(); });
    }
    ~Atelier() { arreter(); }

    void confier(Case* c) {
        std::lock_guard<std::mutex> g(mu_);
        c->fait = false;
        c->echec = false;
        file_.push_back(c);
        travail_.notify_one();
    }
    // Waits for c; false when a signal arrived first.
    bool attendre(Case& c) {
        std::unique_lock<std::mutex> g(mu_);
        while (!c.fait) {
            if (signal_recu) return false;
            fait_.wait_for(g, std::chrono::milliseconds(50));
        }
        return true;
    }
    void arreter() {
        {
            std::lock_guard<std::mutex> g(mu_);
            arret_ = true;
            travail_.notify_all();
        }
        for (auto& f : fils_)
            if (f.joinable()) f.join();
    }

private:
    void boucle() {
        bloquer_signaux();
        std::unique_lock<std::mutex> g(mu_);
        for (;;) {
            travail_.wait(g, [this] { return arret_.load() || !file_.empty(); });
            if (arret_) return;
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
    }

    const int choix_;
    const bool compte_;
    std::mutex mu_;
    std::condition_variable travail_, fait_;
    std::deque<Case*> file_;
    std::atomic<bool> arret_{false};
    std::vector<std::thread> fils_;
};

// Writes out a chunk's entries in order. Where a number may act on the table
// (at or above Npremmax^2), its prime tests are made first, as they were, so
// that the table, the files and the output stand as they did at each number.
void fusionner(const Morceau& m, std::int64_t& gardes) {
    std::size_t e = 0, ecrit = 0;
    auto ecrire_avant = [&](u64 x) {
        std::size_t f = ecrit;
        while (e < m.nombres.size() && m.a + m.nombres[e] < x) f = m.fins[e++];
        if (f > ecrit) sortie << std::string_view(m.texte.data() + ecrit, f - ecrit);
        ecrit = f;
    };
    for (u64 x = m.a;;) {
        u128 c = carre_atteint();
        if (c > m.b) break;
        if (x < c) x = static_cast<u64>(c);
        ecrire_avant(x);
        tests_de(x);
        if (x == m.b) break;
        ++x;
    }
    if (ecrit < m.texte.size()) sortie << std::string_view(m.texte.data() + ecrit, m.texte.size() - ecrit);
    gardes += m.gardes;
    if (m.w1_fin >= 0) w1 = static_cast<int>(m.w1_fin);
    stop2 = m.stop2_fin ? 1 : 0;
}

int chiffres_de(u64 x) {
    int n = 1;
    while (x >= 10) {
        x /= 10;
        ++n;
    }
    return n;
}

void par_morceaux(u64 a, u64 z) {
    const unsigned nt = std::max(1u, std::thread::hardware_concurrency());
    CriblePieces crible(std::min<u64>(plafond_crible, z + 1));
    std::int64_t gardes = w2;
    // A few chunks per thread in flight: the memory stays that of those chunks
    // whatever the width of the range.
    const u64 R = 4 * nt;
    std::vector<Case> anneau(R);
    // Declared after the chunks and the sieve it reads: however the search
    // ends (a signal seen in a prime test throws from the merge), the workers
    // are stopped before those go.
    Atelier atelier(nt, choix0, compter == 1);
    const u64 taille = std::max<u64>(1, taille_morceau);
    u64 prochain = a, confies = 0, fusionnes = 0;
    bool reste = true;
    for (;;) {
        while (reste && confies - fusionnes < R) {
            // A chunk holds numbers of one digit count.
            u64 p10 = 1;
            for (int q = chiffres_de(prochain); q > 0 && p10 <= kFinRapide / 10; --q) p10 *= 10;
            u64 e = std::min({z, prochain + (taille - 1), p10 - 1});
            if (!crible.couvrir(e + 1)) break;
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
        fusionner(c.m, gardes);
        ++fusionnes;
    }
    // An int, as w2 always was: past 2^31 - 1 it wraps.
    w2 = static_cast<int>(gardes);
}

}  // namespace

void examiner_intervalle(int seuil, int voulu) {
    const ZZ borne = NTL::conv<ZZ>(static_cast<unsigned long>(kFinRapide));
    if (recherche_rapide && debu < borne) {
        u64 a = NTL::conv<unsigned long>(debu);
        u64 z = fin < borne ? NTL::conv<unsigned long>(fin) : kFinRapide - 1;
        par_morceaux(a, z);
        debu = NTL::conv<ZZ>(static_cast<unsigned long>(z));
        debu += 1;
    }
    un_a_un(seuil, voulu);
}

}  // namespace premiers
