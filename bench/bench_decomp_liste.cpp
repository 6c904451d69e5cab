// Benchmarks of the decomposition of 64-bit numbers whose divisions run long,
// and of the listing of primes over wide ranges, the table held beforehand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "etat.h"
#include "moteur.h"
#include "sortie.h"

namespace {

namespace fs = std::filesystem;
using horloge = std::chrono::steady_clock;

// The table and the engine keep their state for the whole run of the
// program, so every measured run happens in a child process of its own; the
// child times itself and hands the seconds back through a pipe.
double dans_un_processus(const std::function<double()>& f) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        double s = f();
        ssize_t w = write(p[1], &s, sizeof s);
        _exit(w == sizeof s ? 0 : 1);
    }
    close(p[1]);
    double s = -1;
    ssize_t n = read(p[0], &s, sizeof s);
    close(p[0]);
    int statut = 0;
    waitpid(pid, &statut, 0);
    if (n != sizeof s || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0)
        throw std::runtime_error("child run failed");
    return s;
}

std::string dossier_neuf() {
    std::string m = (fs::temp_directory_path() / "premiers-bench-XXXXXX").string();
    std::vector<char> b(m.begin(), m.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) throw std::runtime_error("mkdtemp");
    return b.data();
}

// In the folder d, with the table brought to rank n first (not timed), one
// call of the feature with these answers; its output is thrown away.
double une_fois(const std::string& d, std::int64_t n, const std::string& reponses, int (*f)()) {
    if (chdir(d.c_str()) != 0) _exit(2);
    premiers::initialiser_fichiers();
    premiers::initialiser_table();
    premiers::demarrer(premiers::Position::reprise);
    while (premiers::np < n) premiers::rang_suivant();
    premiers::cloturer();
    premiers::fermer_liste();
    int p[2];
    if (pipe(p) != 0) _exit(2);
    if (write(p[1], reponses.data(), reponses.size()) != static_cast<ssize_t>(reponses.size())) _exit(2);
    close(p[1]);
    dup2(p[0], 0);
    int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
    auto t0 = horloge::now();
    f();
    premiers::sortie.vider();
    return std::chrono::duration<double>(horloge::now() - t0).count();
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
