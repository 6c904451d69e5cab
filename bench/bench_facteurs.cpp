// Decomposition of numbers beyond the table's reach against GP's factor on
// the same numbers, start-ups left out: each iteration times both in turn.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "banc.h"
#include "factorisation.h"
#include "etat.h"
#include "sortie.h"

namespace {

using namespace banc;
using NTL::ZZ;

// The numbers of bench/facteurs.sh, from GP and the same seed.
std::vector<std::string> nombres() {
    const char* cmd =
        "gp -q -f 2>/dev/null <<'GP'\n"
        "setrand(20261231);\n"
        "P(d) = nextprime(10^(d-1) + random(9 * 10^(d-1)));\n"
        "print(P(12) * P(12)); print(P(20) * P(20)); print(P(25) * P(25)); print(P(30) * P(30));\n"
        "print(P(30)); print(nextprime(2^64)^2); print(P(15) * P(35)); print(2^7 * 3^5 * P(25) * P(40));\n"
        "GP\n";
    std::vector<std::string> v;
    if (std::FILE* f = popen(cmd, "r")) {
        char b[512];
        while (std::fgets(b, sizeof b, f)) {
            std::string l(b);
            while (!l.empty() && l.back() == '\n') l.pop_back();
            if (!l.empty()) v.push_back(l);
        }
        pclose(f);
    }
    if (v.size() != 8) throw std::runtime_error("gp gave no numbers");
    return v;
}

// One decomposition by the program, the table as at a fresh start. The
// libraries' start-up, once per run of the program, is left out of the
// time, as gp's is: a first factorization starts PARI.
double programme(const std::string& d, const std::string& n) {
    return dans_un_processus([&] {
        amener_table(d, 2);
        premiers::Facteurs f;
        premiers::factoriser(ZZ(1000003) * ZZ(1000033), f);
        repondre(n + " 0");
        // The notice of each decomposition without the table goes nowhere.
        int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 2);
        auto t0 = horloge::now();
        premiers::decomp();
        premiers::sortie.vider();
        return secondes_depuis(t0);
    });
}

// GP's factor of n, wall-clock time inside gp, repeated for short ones.
double gp(const std::string& n, int fois) {
    std::string script = "default(parisizemax, 2^31)\nt = getwalltime(); for (i = 1, " + std::to_string(fois) +
                         ", factor(" + n + ")); print(getwalltime() - t)\n";
    std::string cmd = "printf '" + script + "' | gp -q -f 2>/dev/null | tail -1";
    std::FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    double ms = -1;
    if (std::fscanf(f, "%lf", &ms) != 1) ms = -1;
    pclose(f);
    return ms / 1000 / fois;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void mesurer(benchmark::State& state, const std::string& s) {
    std::string d = dossier_neuf();
    // How many gp repetitions make about 200 ms.
    double essai = gp(s, 1);
    int fois = essai < 0.2 ? static_cast<int>(std::min(1000.0, 0.2 / std::max(essai, 1e-4))) : 1;
    std::vector<double> rapports, nous, eux;
    for (auto _ : state) {
        double a = programme(d, s), b = gp(s, fois);
        state.SetIterationTime(a);
        nous.push_back(a);
        eux.push_back(b);
        rapports.push_back(a / b);
    }
    state.counters["gp_ms"] = mediane(eux) * 1000;
    state.counters["nous_ms"] = mediane(nous) * 1000;
    state.counters["rapport"] = mediane(rapports);
    fs::remove_all(d);
}

const std::vector<std::string> n = nombres();

void BM_Deux12(benchmark::State& s) { mesurer(s, n[0]); }
void BM_Deux20(benchmark::State& s) { mesurer(s, n[1]); }
void BM_Deux25(benchmark::State& s) { mesurer(s, n[2]); }
void BM_Deux30(benchmark::State& s) { mesurer(s, n[3]); }
void BM_Premier30(benchmark::State& s) { mesurer(s, n[4]); }
void BM_CarreApres2p64(benchmark::State& s) { mesurer(s, n[5]); }
void BM_Facteur15Sur50(benchmark::State& s) { mesurer(s, n[6]); }
void BM_Mixte(benchmark::State& s) { mesurer(s, n[7]); }

}  // namespace

BENCHMARK(BM_Deux12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Deux20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Deux25)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Deux30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Premier30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_CarreApres2p64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Facteur15Sur50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Mixte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
