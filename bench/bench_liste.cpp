// Benchmarks of the interval listing's sieve: counts up to 10^9 and 10^10 and
// over 10^9 numbers from 10^12 and 10^15, and the full list up to 10^8.
#include <benchmark/benchmark.h>

#include <string>

#include "banc.h"
#include "etat.h"
#include "sortie.h"

namespace {

using namespace banc;

// Every measured listing runs in a child process of its own, in a folder of
// its own, with the table brought first (not timed) past the divisors the
// listing needs; the listing goes to /dev/null.
double une_fois(std::int64_t rangs, const std::string& reponses) {
    const std::string d = dossier_neuf();
    double s = dans_un_processus([&] {
        amener_table(d, rangs);
        repondre(reponses);
        auto t0 = horloge::now();
        premiers::liste();
        premiers::sortie.vider();
        return secondes_depuis(t0);
    });
    fs::remove_all(d);
    return s;
}

void mesurer(benchmark::State& state, std::int64_t rangs, const std::string& reponses) {
    for (auto _ : state) state.SetIterationTime(une_fois(rangs, reponses));
}

// About the ranks of the primes near the roots of the upper bounds (pi(10^4.5)
// = 3401, pi(10^5) = 9592, pi(10^6) = 78498, pi(10^7.5) near 1.95 * 10^6,
// pi(10^4) = 1229); the listing computes the few that may be missing.
void BM_CompteJusqua1e9(benchmark::State& s) { mesurer(s, 3410, "1 1000000000 1"); }
void BM_CompteJusqua1e10(benchmark::State& s) { mesurer(s, 9600, "1 10000000000 1"); }
void BM_Compte1e9A1e12(benchmark::State& s) { mesurer(s, 78550, "1000000000000 1001000000000 1"); }
void BM_Compte1e9A1e15(benchmark::State& s) { mesurer(s, 1951000, "1000000000000000 1000001000000000 1"); }
void BM_ListeJusqua1e8(benchmark::State& s) { mesurer(s, 1240, "1 100000000 0"); }

}  // namespace

BENCHMARK(BM_CompteJusqua1e9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompteJusqua1e10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compte1e9A1e12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compte1e9A1e15)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListeJusqua1e8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
