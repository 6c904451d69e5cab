// Benchmarks of the interval listing's sieve: counts up to 10^9 and 10^10 and
// over 10^9 numbers from 10^12 and 10^15, and the full list up to 10^8.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "etat.h"
#include "moteur.h"
#include "sortie.h"

namespace {

namespace fs = std::filesystem;

// The table and the engine keep their state for the whole run of the
// program: every measured listing runs in a child process of its own, in a
// folder of its own, with the table brought first (not timed) past the
// divisors the listing needs. The child times itself and hands the seconds
// back through a pipe; the listing goes to /dev/null.
double une_fois(std::int64_t rangs, const std::string& reponses) {
    std::string m = (fs::temp_directory_path() / "premiers-bench-XXXXXX").string();
    std::vector<char> b(m.begin(), m.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) throw std::runtime_error("mkdtemp");
    const std::string d = b.data();
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (chdir(d.c_str()) != 0) _exit(2);
        premiers::initialiser_fichiers();
        premiers::initialiser_table();
        premiers::demarrer(premiers::Position::reprise);
        while (premiers::np < rangs) premiers::rang_suivant();
        premiers::cloturer();
        premiers::fermer_liste();
        int e[2];
        if (pipe(e) != 0) _exit(2);
        if (write(e[1], reponses.data(), reponses.size()) != static_cast<ssize_t>(reponses.size())) _exit(2);
        close(e[1]);
        dup2(e[0], 0);
        int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 1);
        auto t0 = std::chrono::steady_clock::now();
        premiers::liste();
        premiers::sortie.vider();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        _exit(write(p[1], &s, sizeof s) == sizeof s ? 0 : 1);
    }
    close(p[1]);
    double s = -1;
    ssize_t n = read(p[0], &s, sizeof s);
    close(p[0]);
    int statut = 0;
    waitpid(pid, &statut, 0);
    fs::remove_all(d);
    if (n != sizeof s || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0)
        throw std::runtime_error("child run failed");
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
