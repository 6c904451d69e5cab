// Proven primality of primes of 60 to 200 digits by the program (PARI on one
// thread in its own process, in a child on every core above 400 bits)
// against GP's isprime on its default threads: each iteration times both.
#include <benchmark/benchmark.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "banc.h"
#include "factorisation.h"

namespace {

using namespace banc;
using NTL::ZZ;

std::string premier_de(long d) {
    ZZ p = NTL::NextPrime(NTL::power(ZZ(10), d - 1) * 3);
    std::ostringstream o;
    o << p;
    return o.str();
}

// The program's proof, PARI started beforehand as gp's start is left out.
double programme(const std::string& n) {
    return dans_un_processus([&] {
        premiers::premier_prouve(NTL::conv<ZZ>("1000000000000000000000000000000000000000000000000000000000007"));
        ZZ x = NTL::conv<ZZ>(n.c_str());
        auto t0 = horloge::now();
        bool p = premiers::premier_prouve(x);
        double s = secondes_depuis(t0);
        return p ? s : -1.0;
    });
}

double gp(const std::string& n) {
    std::string cmd = "printf 't = getwalltime(); isprime(" + n + "); print(getwalltime() - t)\\n' | gp -q -f 2>/dev/null | tail -1";
    std::FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    double ms = -1;
    if (std::fscanf(f, "%lf", &ms) != 1) ms = -1;
    pclose(f);
    return ms / 1000;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void mesurer(benchmark::State& state, long chiffres) {
    const std::string n = premier_de(chiffres);
    std::vector<double> rapports, nous, eux;
    for (auto _ : state) {
        double a = programme(n), b = gp(n);
        state.SetIterationTime(a);
        nous.push_back(a);
        eux.push_back(b);
        rapports.push_back(a / std::max(b, 1e-4));
    }
    state.counters["gp_ms"] = mediane(eux) * 1000;
    state.counters["nous_ms"] = mediane(nous) * 1000;
    state.counters["rapport"] = mediane(rapports);
}

void BM_Preuve60(benchmark::State& s) { mesurer(s, 60); }
void BM_Preuve100(benchmark::State& s) { mesurer(s, 100); }
void BM_Preuve130(benchmark::State& s) { mesurer(s, 130); }
void BM_Preuve200(benchmark::State& s) { mesurer(s, 200); }

}  // namespace

BENCHMARK(BM_Preuve60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Preuve100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Preuve130)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Preuve200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
