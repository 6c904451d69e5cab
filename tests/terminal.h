// The program at a real terminal, a tmux pane of its own: keys typed, the
// screen read back, the program's process and exit status.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pilote.h"

namespace ecran {

using essai::dossier_temporaire;

inline std::string sortie_de(const std::string& commande) {
    std::string s;
    FILE* f = ::popen(commande.c_str(), "r");
    if (!f) return s;
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    ::pclose(f);
    return s;
}

inline std::string cite(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

inline bool tmux_present() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

inline std::string sans_blancs_a_droite(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// The last line of the screen that holds anything.
inline std::string derniere_ligne(const std::string& ecran) {
    std::string e = sans_blancs_a_droite(ecran);
    std::size_t p = e.rfind('\n');
    return p == std::string::npos ? e : e.substr(p + 1);
}

// The child of a process, -1 when it has none.
inline pid_t enfant(pid_t parent) {
    std::vector<int> e = essai::enfants(parent);
    return e.empty() ? -1 : static_cast<pid_t>(e[0]);
}

// The program in a pane of its own tmux server, started in a fresh folder
// with HOME set to home. Once it ends, the pane shows "STATUT=" and its exit
// status, then whether the terminal is back in its line mode with echo.
class Terminal {
public:
    // avant is put before the program on its command line ("cat |" makes
    // its standard input a pipe), redirection after it.
    explicit Terminal(const std::string& home, const std::string& redirection = "", const std::string& avant = "")
        : dossier_(dossier_temporaire()) {
        tmux_ = "tmux -f /dev/null -S " + cite(dossier_temporaire() + "/s");
        std::string programme = "cd " + cite(dossier_) + " && export HOME=" + cite(home) + " && " + avant + " " +
                                cite(PREMIERS_EXE) + " " + redirection +
                                "; echo STATUT=$?; echo MODES: $(stty -a | tr ' ;' '\\n\\n' | grep -x -- "
                                "'-\\?icanon\\|-\\?echo'); exec sleep 600";
        std::system((tmux_ + " new-session -d -x 200 -y 60 " + cite(programme)).c_str());
    }
    ~Terminal() {
        // Under the sanitizers, a program still running is ended here, not
        // by the hang-up of its terminal: the leak check at its exit stops
        // every thread, and the SIGCONT that follows the hang-up cancels that
        // stop, leaving the program waiting for ever.
        if (essai::kAssaini) {
            pid_t p = programme();
            if (p > 0) ::kill(p, SIGKILL);
        }
        std::system((tmux_ + " kill-server 2>/dev/null").c_str());
    }

    const std::string& dossier() const { return dossier_; }

    // Keys by their tmux names ("Enter", "Up", "C-a"...).
    void touches(const std::vector<std::string>& k) {
        std::string c = tmux_ + " send-keys";
        for (auto& x : k) c += " " + cite(x);
        std::system(c.c_str());
    }
    // The program's process id, -1 before it starts or after its end.
    pid_t programme() {
        std::string p = sortie_de(tmux_ + " display-message -p '#{pane_pid}'");
        if (p.empty()) return -1;
        // The shell's child.
        return enfant(static_cast<pid_t>(std::stol(p)));
    }

    // The window's width, as when the user narrows or widens it.
    void largeur(int colonnes) {
        std::system((tmux_ + " resize-window -x " + std::to_string(colonnes)).c_str());
    }

    // Characters typed as they stand.
    void taper(const std::string& s) { std::system((tmux_ + " send-keys -l -- " + cite(s)).c_str()); }
    void ligne(const std::string& s) {
        taper(s);
        touches({"Enter"});
    }

    std::string ecran() { return sortie_de(tmux_ + " capture-pane -p"); }
    // The whole screen with the lines scrolled out of it.
    std::string tout() { return sortie_de(tmux_ + " capture-pane -p -S -"); }

    // Waits until the screen satisfies f; false after the delay.
    bool attendre(const std::function<bool(const std::string&)>& f, double secondes = 60) {
        auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondes);
        while (std::chrono::steady_clock::now() < fin) {
            if (f(ecran())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool attendre_texte(const std::string& t) {
        return attendre([&](const std::string& e) { return e.find(t) != std::string::npos; });
    }
    // Waits for the question whose last line is invite, the answer still to
    // be typed.
    bool attendre_question(const std::string& invite) {
        return attendre([&](const std::string& e) {
            std::string d = derniere_ligne(e);
            return d.size() >= invite.size() && d.compare(d.size() - invite.size(), invite.size(), invite) == 0;
        });
    }

    // The exit status, once the program has ended (-1 if it does not).
    int statut() {
        std::string e;
        if (!attendre([&](const std::string& x) {
                e = x;
                return x.find("MODES:") != std::string::npos;
            }))
            return -1;
        std::smatch m;
        if (!std::regex_search(e, m, std::regex("STATUT=([0-9]+)"))) return -1;
        return std::stoi(m[1]);
    }
    // The terminal's modes after the end, "icanon echo" when given back.
    std::string modes() {
        std::smatch m;
        std::string e = ecran();
        if (!std::regex_search(e, m, std::regex("MODES: ?([^\n]*)"))) return "";
        return sans_blancs_a_droite(m[1]);
    }

private:
    std::string dossier_, tmux_;
};

// Whether a stopped program waits for an answer: its main thread is in the
// reader's wait, the only one with no time limit (ppoll with none). Nothing
// when this cannot be read (a system that hides it).
inline std::optional<bool> attend_une_reponse(pid_t pid) {
    auto s = essai::lire("/proc/" + std::to_string(pid) + "/syscall");
    if (!s || s->empty()) return std::nullopt;
    std::istringstream l(*s);
    long appel = 0;
    std::string fds, nombre, limite;
    // "running", or a stop outside any call: no wait.
    if (!(l >> appel >> fds >> nombre >> limite)) return false;
    return appel == SYS_ppoll && limite == "0x0";
}

// Holds the program still in the midst of the request just typed for longer
// than a request runs before its progress line shows, so that the line is
// due as soon as the work goes on. The request is taken to be under way once
// the program has used processor time since it was typed (one waiting for
// its answer uses none); it goes in steps until then. False if it has ended
// first: its result, fin, on the screen, or the program, under way before,
// back at a question (which the screen may not show yet). pendant, if given,
// is done while it is held, in place of the wait. A program that never gets
// under way within a minute is a fault: it throws, and the test fails then.
inline bool retenir_en_plein_travail(Terminal& t, const std::string& fin, const std::function<void()>& pendant = {}) {
    pid_t pid = t.programme();
    if (pid <= 0) return false;
    const double avant = essai::temps_processeur(pid);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::chrono::steady_clock::now() > limite)
            throw std::runtime_error("the request typed never got under way: no processor time used in 60 s");
        essai::arreter(pid);
        if (t.ecran().find(fin) != std::string::npos) {
            ::kill(pid, SIGCONT);
            return false;
        }
        if (essai::temps_processeur(pid) - avant >= 0.05) {
            if (attend_une_reponse(pid).value_or(false)) {
                ::kill(pid, SIGCONT);
                return false;
            }
            if (pendant) pendant();
            else std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            ::kill(pid, SIGCONT);
            return true;
        }
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether a signal waits, sent to the process and not yet acted on (the
// process stopped, say).
inline bool signal_en_suspens(pid_t pid, int sig) {
    auto statut = essai::lire("/proc/" + std::to_string(pid) + "/status");
    if (!statut) return false;
    std::size_t p = statut->find("\nShdPnd:");
    if (p == std::string::npos) return false;
    unsigned long long masque = std::stoull(statut->substr(p + 8), nullptr, 16);
    return (masque >> (sig - 1)) & 1;
}

}  // namespace ecran
