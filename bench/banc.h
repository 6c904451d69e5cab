// What the benchmarks share: a measured run in a child process of its own, a
// fresh folder, the table brought to a rank, answers given on standard input.
#pragma once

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

namespace banc {

namespace fs = std::filesystem;
using horloge = std::chrono::steady_clock;

inline double secondes_depuis(horloge::time_point t0) {
    return std::chrono::duration<double>(horloge::now() - t0).count();
}

// The table and the engine keep their state for the whole run of the
// program, so every measured run happens in a child process of its own; the
// child times itself and hands the seconds back through a pipe.
inline double dans_un_processus(const std::function<double()>& f) {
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

inline std::string dossier_neuf() {
    std::string m = (fs::temp_directory_path() / "premiers-bench-XXXXXX").string();
    std::vector<char> b(m.begin(), m.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) throw std::runtime_error("mkdtemp");
    return b.data();
}

// In the folder d, the start-up steps of the program, then one engine run of
// the ranked listing that brings the table to rank n. For a child process.
inline void amener_table(const std::string& d, std::int64_t n) {
    if (chdir(d.c_str()) != 0) _exit(2);
    premiers::initialiser_fichiers();
    premiers::initialiser_table();
    premiers::demarrer(premiers::Position::reprise);
    while (premiers::np < n) premiers::rang_suivant();
    premiers::cloturer();
    premiers::fermer_liste();
}

// These answers become standard input and the output goes to /dev/null.
// For a child process.
inline void repondre(const std::string& reponses) {
    int p[2];
    if (pipe(p) != 0) _exit(2);
    if (write(p[1], reponses.data(), reponses.size()) != static_cast<ssize_t>(reponses.size())) _exit(2);
    close(p[1]);
    dup2(p[0], 0);
    int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
}

}  // namespace banc
