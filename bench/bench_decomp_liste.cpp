// Benchmarks of the decomposition of 64-bit numbers whose divisions run long,
// and of the listing of primes over wide ranges, the table held beforehand.
#include <benchmark/benchmark.h>

#include <string>

#include "banc.h"
#include "etat.h"
#include "sortie.h"

namespace {

using namespace banc;

// In the folder d, with the table brought to rank n first (not timed), one
// call of the feature with these answers; its output is thrown away.
double une_fois(const std::string& d, std::int64_t n, const std::string& reponses, int (*f)()) {
    amener_table(d, n);
    repondre(reponses);
    auto t0 = horloge::now();
    f();
    premiers::sortie.vider();
    return secondes_depuis(t0);
}

void mesurer(benchmark::State& state, std::int64_t rangs, const std::string& reponses, int (*f)()) {
    std::string d = dossier_neuf();
    for (auto _ : state) state.SetIterationTime(dans_un_processus([&] { return une_fois(d, rangs, reponses, f); }));
    fs::remove_all(d);
}

// A prime near 10^16 (every prime up to 10^8 tried), and a product of two
// primes near 10^8, with the 5761456 primes up to 10^8 held.
void BM_DecompPremier(benchmark::State& state) {
    mesurer(state, 5761456, "10000000000000061 0", premiers::decomp);
}
void BM_DecompDeuxFacteurs(benchmark::State& state) {
    mesurer(state, 5761456, "9999996000000319 0", premiers::decomp);  // 99999971 * 99999989
}

// Counts over wide ranges: 10^7 numbers at 10^12, and everything up to 10^9.
void BM_ListeA1012(benchmark::State& state) {
    mesurer(state, 78500, "1000000000000 1000010000000 1", premiers::liste);
}
void BM_ListeJusqua109(benchmark::State& state) {
    mesurer(state, 3402, "1 1000000000 1", premiers::liste);
}

}  // namespace

BENCHMARK(BM_DecompPremier)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecompDeuxFacteurs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListeA1012)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListeJusqua109)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
