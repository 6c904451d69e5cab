// Benchmarks of the prime table engine: the first n primes computed and loaded
// back, the next-prime search, the list stream and the parsing ways alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "analyse.h"
#include "banc.h"
#include "etat.h"
#include "fichier_liste.h"
#include "moteur.h"

namespace {

using namespace banc;

// An empty file at f.
void ecrire_vide(const std::string& f) {
    std::FILE* h = std::fopen(f.c_str(), "w");
    if (!h) throw std::runtime_error("fopen");
    std::fclose(h);
}

// One engine run of the ranked listing that brings the table to rank n, in
// the folder d (the start-up steps included, as at a start of the program).
double run_jusqua(const std::string& d, std::int64_t n) {
    auto t0 = horloge::now();
    amener_table(d, n);
    return secondes_depuis(t0);
}

void BM_Calcul(benchmark::State& state) {
    std::int64_t n = state.range(0);
    for (auto _ : state) {
        std::string d = dossier_neuf();
        state.SetIterationTime(dans_un_processus([&] { return run_jusqua(d, n); }));
        fs::remove_all(d);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Chargement(benchmark::State& state) {
    std::int64_t n = state.range(0);
    std::string d = dossier_neuf();
    dans_un_processus([&] { return run_jusqua(d, n); });
    for (auto _ : state) state.SetIterationTime(dans_un_processus([&] { return run_jusqua(d, n); }));
    fs::remove_all(d);
    state.SetItemsProcessed(state.iterations() * n);
}

// The next-prime search alone, the table grown as the compute step grows it
// but with no file behind it.
void BM_PremierApres(benchmark::State& state) {
    std::int64_t n = state.range(0);
    for (auto _ : state) {
        state.SetIterationTime(dans_un_processus([&] {
            premiers::initialiser_table();
            auto t0 = horloge::now();
            premiers::Nprem.reserve(static_cast<std::size_t>(n) + 1);
            while (premiers::np < n) {
                std::int64_t c = premiers::premier_apres();
                premiers::Nprem.push_back(c);
                premiers::npmax = ++premiers::np;
                premiers::Npremmax = c;
            }
            return secondes_depuis(t0);
        }));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The list file stream alone: n entries of ten digits or so appended and
// written out, then parsed back, with no table behind them.
std::int64_t entree_numero(std::int64_t e) { return 1000000007 + 22 * e + (e % 7) * 2; }

void BM_Ecriture(benchmark::State& state) {
    std::int64_t n = state.range(0);
    std::string d = dossier_neuf();
    std::string f = d + "/l.txt";
    for (auto _ : state) {
        ecrire_vide(f);
        premiers::FluxListe flux;
        auto t0 = horloge::now();
        flux.ouvrir(f.c_str());
        for (std::int64_t e = 0; e < n; ++e) flux.ajouter(entree_numero(e));
        flux.fermer();
        state.SetIterationTime(secondes_depuis(t0));
    }
    fs::remove_all(d);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Lecture(benchmark::State& state) {
    std::int64_t n = state.range(0);
    std::string d = dossier_neuf();
    std::string f = d + "/l.txt";
    ecrire_vide(f);
    {
        premiers::FluxListe flux;
        flux.ouvrir(f.c_str());
        for (std::int64_t e = 0; e < n; ++e) flux.ajouter(entree_numero(e));
    }
    for (auto _ : state) {
        premiers::FluxListe flux;
        auto t0 = horloge::now();
        flux.ouvrir(f.c_str());
        flux.lire_depuis(0);
        std::int64_t x = 0, somme = 0;
        while (flux.lire_nombre(x) == premiers::FluxListe::kNombre) somme += x;
        benchmark::DoNotOptimize(somme);
        state.SetIterationTime(secondes_depuis(t0));
    }
    fs::remove_all(d);
    state.SetItemsProcessed(state.iterations() * n);
}

// The parsing of entries alone, in memory, by one way (0 scalar, 1 16
// bytes, 2 32 bytes), a batch at a time as the load takes them.
void BM_Analyse(benchmark::State& state) {
    const auto voie = static_cast<premiers::analyse::Voie>(state.range(0));
    if (!premiers::analyse::disponible(voie)) {
        state.SkipWithError("way not available on this processor");
        return;
    }
    std::string texte;
    for (std::int64_t e = 0; texte.size() < (64u << 20); ++e) texte += std::to_string(entree_numero(e)) + ' ';
    std::int64_t v[512];
    std::int64_t entrees = 0;
    for (auto _ : state) {
        std::size_t q = 0;
        for (;;) {
            const auto l = premiers::analyse::lire_entrees(voie, texte.data(), q, texte.size(), true, v, 512);
            entrees += static_cast<std::int64_t>(l.nombre);
            if (l.nombre < 512) break;
            q = l.fin;
        }
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetItemsProcessed(entrees);
}

}  // namespace

BENCHMARK(BM_Analyse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ecriture)->Arg(10'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lecture)->Arg(10'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Calcul)->Arg(10'000'000)->Arg(100'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Chargement)->Arg(10'000'000)->Arg(100'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PremierApres)->Arg(10'000'000)->Arg(100'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
