// At a terminal, a factorization that reaches the quadratic sieve says on its
// progress line what share of the sieve is done, and that Ctrl-C stops it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "terminal.h"

namespace {

using ecran::derniere_ligne;
using ecran::Terminal;

const char* kMenu = "Quel est votre choix ? :";
const char* kApres = "Nouvelle valeur de N ? Oui [1] , Non [0] :";

// Products of two primes of half the digits each (gp's nextprime), which
// no curve run before the sieve splits: 60, 66, 72 and 78 digits.
const char* const kNombres[] = {
    "700000000000000000000000008689900000000000000000000000408111",
    "700000000000000000000000000008677300000000000000000000000000235011",
    "700000000000000000000000000000008674300000000000000000000000000000111411",
    "700000000000000000000000000000000008704900000000000000000000000000000000334719",
};

// The child that factors, held still most of the time: it runs 20 ms at a
// time and stands still 200 between, so that on any machine the sieve lasts
// long enough for the line to show it under way, while the program itself
// runs at its pace and draws the line from what the child reported.
class Pas {
public:
    explicit Pas(pid_t programme) : programme_(programme) {}
    ~Pas() { relacher(); }
    // One step: the child, once there is one, stopped for a while.
    void faire() {
        // Looked for again at each step: the child may have ended.
        enfant_ = ecran::enfant(programme_);
        if (enfant_ <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        essai::arreter(enfant_);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        relacher();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void relacher() {
        if (enfant_ > 0) ::kill(enfant_, SIGCONT);
    }

private:
    pid_t programme_;
    pid_t enfant_ = -1;
};

class TerminalCrible : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ecran::tmux_present()) GTEST_SKIP() << "tmux is not installed";
        home_ = essai::dossier_temporaire();
    }
    std::string home_;
};

// The smallest number whose sieve is seen under way, in a window of the
// given width, its line matching ligne (the share done its first group); a
// machine that factors one before its line shows it gets the next. Then
// Ctrl-C stops it.
void voir_la_part(const std::string& home, int colonnes, const std::regex& ligne) {
    bool vu = false;
    for (const char* n : kNombres) {
        SCOPED_TRACE(n);
        Terminal t(home);
        if (colonnes != 200) t.largeur(colonnes);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question("N ? :"));
        t.ligne(n);
        std::smatch m;
        std::string d, e;
        bool fini = false;
        {
            Pas pas(t.programme());
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (std::chrono::steady_clock::now() < limite) {
                e = t.ecran();
                d = derniere_ligne(e);
                if (std::regex_match(d, m, ligne)) {
                    vu = true;
                    break;
                }
                if (e.find(kApres) != std::string::npos) {
                    fini = true;
                    break;
                }
                pas.faire();
            }
        }
        if (fini) continue;
        ASSERT_TRUE(vu) << e;
        EXPECT_GE(std::stoi(m[1]), 1) << d;
        EXPECT_LT(std::stoi(m[1]), 100) << d;
        EXPECT_LT(d.size(), static_cast<std::size_t>(colonnes)) << d;
        t.touches({"C-c"});
        ASSERT_TRUE(t.attendre_question(kMenu)) << t.ecran();
        EXPECT_NE(t.tout().find("\nInterruption (decomposition) apres "), std::string::npos) << t.tout();
        t.ligne("0");
        EXPECT_EQ(t.statut(), 1);
        break;
    }
    EXPECT_TRUE(vu) << "every number factored before its sieve was seen under way";
}

TEST_F(TerminalCrible, FactorisationDitLaPartDuCribleFaite) {
    // The share, and once the sieve has gone on for a while, the time the
    // rest should take at its pace. The wait's words are cut to their head
    // where times in minutes make the whole line wider than the window.
    voir_la_part(home_, 200,
                 std::regex("factorisation(?:, crible et courbes elliptiques \\(facteurs de [0-9]+ chiffres\\))? : "
                            "[0-9]+ s, crible quadratique ([0-9]+) %, encore environ ([0-9]+,[0-9] s|[0-9]+ min [0-9]{2} "
                            "s|[0-9]+ h [0-9]{2} min [0-9]{2} s), .*Ctrl-C pour abandonner"));
}

TEST_F(TerminalCrible, DansUneFenetreDe80ColonnesLaPartResteEnVue) {
    // The words of the wait cut to their head, the last details dropped:
    // the share and Ctrl-C still on the line.
    voir_la_part(home_, 80,
                 std::regex("factorisation : [0-9]+ s, crible quadratique ([1-9][0-9]?) %(, .+)?, Ctrl-C pour "
                            "abandonner"));
}

}  // namespace
