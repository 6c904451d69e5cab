// Benchmarks of the concatenation search between two bounds: by chunks on
// every core, and one number at a time as it was, on the same searches.
#include <benchmark/benchmark.h>

#include <string>

#include "recherche.h"
#include "banc.h"
#include "etat.h"
#include "sortie.h"

namespace {

using namespace banc;

// One search in a child process of its own, from fresh files (the primes the
// pieces need are computed as the search goes, as for a new user), the
// output going to /dev/null.
double une_fois(int choix, const std::string& reponses, bool rapide) {
    const std::string d = dossier_neuf();
    double s = dans_un_processus([&] {
        amener_table(d, 2);
        repondre(reponses);
        premiers::choix0 = choix;
        premiers::ReglagesRecherche r;
        r.recherche_rapide = rapide;
        auto t0 = horloge::now();
        premiers::Nconcat(r);
        premiers::sortie.vider();
        return secondes_depuis(t0);
    });
    fs::remove_all(d);
    return s;
}

void mesurer(benchmark::State& state, int choix, const std::string& reponses, bool rapide) {
    for (auto _ : state) state.SetIterationTime(une_fois(choix, reponses, rapide));
}

void BM_Choix2Liste1e6(benchmark::State& s) { mesurer(s, 2, "1 1000000 0", true); }
void BM_Choix2Liste1e6UnAUn(benchmark::State& s) { mesurer(s, 2, "1 1000000 0", false); }
void BM_Choix3Liste1e6(benchmark::State& s) { mesurer(s, 3, "1 1000000 0", true); }
void BM_Choix3Liste1e6UnAUn(benchmark::State& s) { mesurer(s, 3, "1 1000000 0", false); }
void BM_Choix2Liste1e7(benchmark::State& s) { mesurer(s, 2, "1 10000000 0", true); }
void BM_Choix3Liste1e7(benchmark::State& s) { mesurer(s, 3, "1 10000000 0", true); }
void BM_Choix3Effectif1e9(benchmark::State& s) { mesurer(s, 3, "1 1000000000 1", true); }
void BM_Choix2Effectif1e9(benchmark::State& s) { mesurer(s, 2, "1 1000000000 1", true); }
// A narrow search far from 0: its numbers sieved chunk by chunk in windows.
void BM_Choix2Liste1e12Etroit(benchmark::State& s) { mesurer(s, 2, "1000000000000 1000000100000 0", true); }
void BM_Choix2Liste1e12EtroitUnAUn(benchmark::State& s) { mesurer(s, 2, "1000000000000 1000000100000 0", false); }

}  // namespace

BENCHMARK(BM_Choix2Liste1e6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Choix2Liste1e6UnAUn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Choix3Liste1e6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Choix3Liste1e6UnAUn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Choix2Liste1e7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Choix3Liste1e7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Choix3Effectif1e9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Choix2Effectif1e9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Choix2Liste1e12Etroit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Choix2Liste1e12EtroitUnAUn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
