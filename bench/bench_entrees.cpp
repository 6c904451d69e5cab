// Benchmark of the listing output: list entries written through the output
// buffer to /dev/null, with and without the separator every 100 ranks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "entrees.h"
#include "etat.h"
#include "sortie.h"

namespace {

// A table of n slots holding growing odd values: the digits written are what
// costs, and real primes of that size have the same number of them.
void remplir(std::int64_t n) {
    static std::int64_t fait = 0;
    for (std::int64_t t = premiers::Nprem.size(); t <= n; ++t) premiers::Nprem.push_back(0);
    for (std::int64_t t = fait + 1; t <= n; ++t) premiers::Nprem.poser(t, 18 * t + 1);
    if (n > fait) fait = n;
}

void BM_Entrees(benchmark::State& state) {
    std::int64_t n = state.range(0);
    bool separer = state.range(1) != 0;
    remplir(n);
    int nul = ::open("/dev/null", O_WRONLY);
    int ancien = ::dup(1);
    ::dup2(nul, 1);
    for (auto _ : state) {
        for (std::int64_t t = 1; t <= n; ++t) premiers::entree_liste(t, separer);
        premiers::sortie.vider();
    }
    ::dup2(ancien, 1);
    ::close(ancien);
    ::close(nul);
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_Entrees)->Args({10'000'000, 1})->Args({10'000'000, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
