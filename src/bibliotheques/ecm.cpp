// GMP-ECM's curves through its library on the threads of a child process,
// level after level of the schedule, and the counts the parent keeps of them.
#include <sys/mman.h>

#include <ecm.h>
#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <thread>

#include "lanceur.h"
#include "courbes.h"
#include "progres.h"
#include "tableau.h"

namespace premiers {

namespace {

// The factor f a curve found on n, in decimal, or empty when it found none
// (or n itself); the string freed by GMP's own allocator.
std::string facteur_trouve(int res, const mpz_t f, const mpz_t n) {
    if (res <= 0 || mpz_cmp_ui(f, 1) <= 0 || mpz_cmp(f, n) >= 0) return {};
    char* s = mpz_get_str(nullptr, 10, f);
    std::string t = s;
    void (*liberer)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &liberer);
    liberer(s, std::char_traits<char>::length(s) + 1);
    return t;
}

// The block is mapped once, before the first child: every child inherits it,
// and what a child writes there the parent reads, even after a SIGKILL. Should
// the mapping fail, a block of the process's own serves: the search works the
// same, only what the child did is not seen.
Releve& partage() {
    static Releve* r = [] {
        void* p = ::mmap(nullptr, sizeof(Releve), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            static Releve local{};
            return &local;
        }
        return new (p) Releve{};
    }();
    return *r;
}

// What the curves did on each number met in this run of the program.
struct Fait {
    unsigned long faites[kNiveaux] = {};
    unsigned long tours = 0;
};
std::map<std::string, Fait>& faits() {
    static std::map<std::string, Fait> m;
    return m;
}

// A number of at most 199 digits and its counts: a few hundred bytes. Past
// this many numbers the oldest knowledge goes, all at once.
constexpr std::size_t kRetenus = 10000;

// A mixing of 64-bit words (SplitMix64's finalizer): distinct words give
// parameters spread over the whole range.
std::uint64_t melanger(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The words of the progress line into the block, byte by byte so that the
// parent may read them meanwhile: at worst one drawing shows a mixture, the
// next one the words.
void ecrire_attente(Releve& r, const std::string& t) {
    std::size_t n = std::min(t.size(), sizeof r.attente - 1);
    for (std::size_t i = 0; i < n; ++i) __atomic_store_n(&r.attente[i], t[i], __ATOMIC_RELAXED);
    __atomic_store_n(&r.attente[n], '\0', __ATOMIC_RELAXED);
}

// The words for the level being searched, the sieve started or not.
void annoncer(Releve& r) {
    ecrire_attente(r, std::string(r.crible ? "factorisation, crible et courbes elliptiques"
                                           : "factorisation, courbes elliptiques") +
                          " (facteurs de " + std::to_string(r.palier.load()) + " chiffres)");
}

// Set when a factorization's wait begins: the pace of its curves is measured
// from what they stand at then, not from an earlier factorization's.
std::atomic<bool> pas_repris{true};

}  // namespace

Releve& reprendre(const std::string& n) {
    pas_repris = true;
    Releve& r = partage();
    auto it = faits().find(n);
    for (std::size_t i = 0; i < kNiveaux; ++i) r.faites[i] = it == faits().end() ? 0 : it->second.faites[i];
    r.tour = it == faits().end() ? 0 : it->second.tours;
    r.palier = 0;
    r.crible = false;
    ecrire_attente(r, "factorisation");
    return r;
}

std::string courbes_en_cours() {
    // Where the level's count stood when the level was first seen in this
    // wait: the pace is measured from there.
    using horloge = std::chrono::steady_clock;
    static int niveau = -1;
    static unsigned long depart = 0;
    static horloge::time_point t_depart;
    if (pas_repris.exchange(false)) niveau = -1;
    Releve& r = partage();
    int c = r.palier.load();
    std::size_t i = 0;
    while (i < kNiveaux && kPaliers[i].chiffres != c) ++i;
    if (i == kNiveaux) {
        niveau = -1;
        return "";
    }
    unsigned long faites = r.faites[i].load(), attendues = kPaliers[i].courbes;
    horloge::time_point maintenant = horloge::now();
    if (niveau != static_cast<int>(i) || faites < depart) {
        niveau = static_cast<int>(i);
        depart = faites;
        t_depart = maintenant;
    }
    if (faites >= attendues) return std::to_string(faites) + " courbes";
    std::string s = std::to_string(faites) + " / " + std::to_string(attendues) + " courbes";
    double secondes = std::chrono::duration<double>(maintenant - t_depart).count();
    if (faites > depart && secondes >= 2) {
        double reste = static_cast<double>(attendues - faites) * secondes / static_cast<double>(faites - depart);
        s += ", niveau fini dans environ " + duree(reste);
    }
    return s;
}

void retenir(const std::string& n) {
    Releve& r = partage();
    if (faits().size() >= kRetenus && !faits().count(n)) faits().clear();
    Fait& f = faits()[n];
    for (std::size_t i = 0; i < kNiveaux; ++i) f.faites[i] = std::max(f.faites[i], r.faites[i].load());
    f.tours = std::max(f.tours, r.tour.load() + 1);
    r.palier = 0;
    r.crible = false;
    ecrire_attente(r, "factorisation");
}

void transmettre(const std::string& n, const std::string& partie) {
    auto it = faits().find(n);
    if (it == faits().end() || partie == n) return;
    Fait source = it->second;
    if (faits().size() >= kRetenus && !faits().count(partie)) return;
    Fait& f = faits()[partie];
    for (std::size_t i = 0; i < kNiveaux; ++i) f.faites[i] = std::max(f.faites[i], source.faites[i]);
}

struct Recherche::Etat {
    mpz_t n;
    // Curves to run at each level: the bound's, and with no bound.
    unsigned long cible[kNiveaux];
    std::atomic<unsigned long> prises[kNiveaux];
    double memoire;  // bytes a curve's second stage may take
    Releve* r;
};

Recherche::Recherche(const std::string& n, double jusqua) : e_(new Etat) {
    mpz_init_set_str(e_->n, n.c_str(), 10);
    e_->r = &partage();
    int avant = kPaliers[0].chiffres - 5;
    for (std::size_t i = 0; i < kNiveaux; ++i) {
        const Palier& p = kPaliers[i];
        double part = std::clamp((jusqua - avant) / (p.chiffres - avant), 0.0, 1.0);
        e_->cible[i] = static_cast<unsigned long>(std::ceil(part * static_cast<double>(p.courbes)));
        // Curves that ended without a factor in earlier runs are not run again.
        e_->prises[i] = e_->r->faites[i].load();
        avant = p.chiffres;
    }
    unsigned c = coeurs();
    e_->memoire = static_cast<double>(std::min<std::uint64_t>(memoire_libre() / (2 * c), 1ull << 30));
}

Recherche::~Recherche() {
    mpz_clear(e_->n);
    delete e_;
}

void Recherche::annoncer_crible() {
    e_->r->crible = true;
    if (e_->r->palier > 0) annoncer(*e_->r);
}

void Recherche::annoncer_mots(const std::string& mots) {
    // The curves are done: no level of theirs is shown beside these words.
    e_->r->palier = 0;
    ecrire_attente(*e_->r, mots);
}

std::string Recherche::chercher(bool sans_fin) {
    Releve& r = *e_->r;
    for (;;) {
        // The first level whose curves are not all taken; the curves of one
        // level are numbered, each taken by one thread only.
        std::size_t i = 0;
        unsigned long k = 0;
        for (; i < kNiveaux; ++i) {
            unsigned long fin = sans_fin ? (i + 1 == kNiveaux ? std::numeric_limits<unsigned long>::max()
                                                               : kPaliers[i].courbes)
                                         : e_->cible[i];
            if (e_->prises[i].load() >= fin) continue;
            k = e_->prises[i]++;
            if (k < fin) break;
        }
        if (i == kNiveaux) return "";
        int c = kPaliers[i].chiffres, vu = r.palier.load();
        while (vu < c && !r.palier.compare_exchange_weak(vu, c)) {
        }
        if (vu < c) annoncer(r);  // this thread raised the level
        ecm_params p;
        ecm_init(p);
        p->verbose = 0;
        p->maxmem = e_->memoire;
        // Each curve of each run on this number its own: the curves of one
        // level in one run take consecutive parameters from a point drawn
        // from the run and the level (so `ecm -sigma` can run the very same
        // ones). Up to 800 bits GMP-ECM itself takes the parametrization of
        // the schedule's figures, whose parameter is a 32-bit word; above,
        // it draws the curve itself.
        if (mpz_sizeinbase(e_->n, 2) <= 800) {
            p->param = ECM_PARAM_BATCH_SQUARE;
            std::uint64_t g = melanger(r.tour.load() * kNiveaux + i + 1) + k;
            mpz_set_ui(p->sigma, 2 + g % 0xfffffffdull);
        }
        mpz_t f;
        mpz_init(f);
        int res = ecm_factor(f, e_->n, kPaliers[i].b1, p);
        ecm_clear(p);
        // A curve may find n itself (all its factors at once): no factor.
        std::string t = facteur_trouve(res, f, e_->n);
        mpz_clear(f);
        if (!t.empty()) return t;
        ++r.faites[i];
    }
}

std::string une_courbe(const std::string& n, double b1, std::uint32_t sigma) {
    mpz_t m, f;
    mpz_init_set_str(m, n.c_str(), 10);
    mpz_init(f);
    ecm_params p;
    ecm_init(p);
    p->verbose = 0;
    // As in the schedule's curves: above 800 bits GMP-ECM draws the curve.
    if (mpz_sizeinbase(m, 2) <= 800) {
        p->param = ECM_PARAM_BATCH_SQUARE;
        mpz_set_ui(p->sigma, std::max<std::uint32_t>(sigma, 2));
    }
    int res = ecm_factor(f, m, b1, p);
    ecm_clear(p);
    std::string t = facteur_trouve(res, f, m);
    mpz_clear(f);
    mpz_clear(m);
    return t;
}

}  // namespace premiers
