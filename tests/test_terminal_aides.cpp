// What the program tells a person at a terminal beside the dialogue: the
// progress line's share and the list's size, the time of a long request, the
// line after Ctrl-C, the wait of a long factorization, letters outside ASCII.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "pilote.h"
#include "terminal.h"

namespace {

using ecran::derniere_ligne;
using ecran::Terminal;
using essai::dossier_temporaire;

const char* kMenu = "Quel est votre choix ? :";

class TerminalAides : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ecran::tmux_present()) GTEST_SKIP() << "tmux is not installed";
        home_ = dossier_temporaire();
    }
    std::string home_;
};

// The search of the prime concatenations between two bounds, counted only,
// up to the moment its answers are all typed.
void lancer_recherche(Terminal& t, const std::string& de, const std::string& a) {
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("4");
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("3");
    ASSERT_TRUE(t.attendre_question("Limite inferieure ? :"));
    t.ligne(de);
    ASSERT_TRUE(t.attendre_question("Limite superieure ? :"));
    t.ligne(a);
    ASSERT_TRUE(t.attendre_question("Toute la liste : ?"));
    t.ligne("1");
}

// Waits for a progress line that matches forme, or for the search's result;
// the line seen, or "" when the search ended first.
std::string ligne_vue(Terminal& t, const std::regex& forme) {
    std::string vu;
    t.attendre([&](const std::string& e) {
        std::string d = derniere_ligne(e);
        if (std::regex_search(d, forme)) vu = d;
        return !vu.empty() || e.find("Il y a  ") != std::string::npos;
    });
    return vu;
}

double virgule(const std::string& entier, const std::string& dixieme) {
    return std::stod(entier) + std::stod(dixieme) / 10;
}

// The share the line gives counts from the origin of the numbers beside it:
// from 0 with "done / target" when the request starts near 0, else from the
// lower bound, which the line then names. A search from 1 in an empty
// folder makes the list grow, and the line says its size on disk. The range
// grows, with no ceiling, until the search runs long enough for the line,
// whatever the machine.
TEST_F(TerminalAides, LaPartDuTravailDepuisSonOrigine) {
    const std::regex fraction("nombre : ([0-9]+) / ([0-9]+) \\(([0-9]+),([0-9]) %\\)");
    const std::regex plage("nombre : ([0-9]+) \\(([0-9]+),([0-9]) % de ([0-9]+) a ([0-9]+)\\)");
    struct Cas {
        long long de;
        bool depuis_la_borne;
    };
    for (Cas c : {Cas{1, false}, Cas{1000000000000LL, true}}) {
        SCOPED_TRACE(c.de);
        std::string vu;
        std::string jusqua;
        for (long long w = 2000000; w < (1LL << 60) && vu.empty(); w *= 4) {
            jusqua = std::to_string(c.de + w);
            Terminal t(home_);
            ASSERT_NO_FATAL_FAILURE(lancer_recherche(t, std::to_string(c.de), jusqua));
            vu = ligne_vue(t, c.depuis_la_borne ? plage : fraction);
            if (vu.empty()) continue;
            std::smatch m;
            if (c.depuis_la_borne) {
                ASSERT_TRUE(std::regex_search(vu, m, plage)) << vu;
                EXPECT_EQ(m[4].str(), std::to_string(c.de)) << vu;
                EXPECT_EQ(m[5].str(), jusqua) << vu;
                double part = 100.0 * (std::stod(m[1]) - static_cast<double>(c.de)) / static_cast<double>(w);
                EXPECT_NEAR(virgule(m[2], m[3]), part, 0.1) << vu;
            } else {
                ASSERT_TRUE(std::regex_search(vu, m, fraction)) << vu;
                EXPECT_EQ(m[2].str(), jusqua) << vu;
                EXPECT_NEAR(virgule(m[3], m[4]), 100.0 * std::stod(m[1]) / std::stod(m[2]), 0.1) << vu;
                // The list has grown from its two primes since the request
                // began: its size, in words a person reads.
                EXPECT_TRUE(std::regex_search(vu, std::regex(", liste2\\.txt : [0-9]+ (ko|Mo|Go)"))) << vu;
                EXPECT_EQ(vu.find("table :"), std::string::npos) << vu;
            }
        }
        EXPECT_FALSE(vu.empty()) << "no progress line up to " << jusqua;
    }
}

// A request that ran for more than a second is followed by its time on a
// line of its own; one stopped by Ctrl-C by a line that says what stopped,
// after how long, where it stood and how many primes are kept, which the
// files then hold. The line shown proves the request ran for a second.
TEST_F(TerminalAides, DureeDUneDemandeEtCtrlC) {
    const std::regex progres("nombre : [0-9]+ / [0-9]+ \\(");
    for (bool interrompre : {false, true}) {
        SCOPED_TRACE(interrompre);
        std::string vu;
        // The range grows, with no ceiling, until the line is seen and,
        // for Ctrl-C, until the search is held still before its end.
        for (long w = 2000000; w < (1L << 60) && vu.empty(); w *= 4) {
            Terminal t(home_);
            ASSERT_NO_FATAL_FAILURE(lancer_recherche(t, "1", std::to_string(w)));
            vu = ligne_vue(t, progres);
            if (vu.empty()) continue;
            if (interrompre) {
                // Held still in its midst while Ctrl-C is typed, until the
                // signal waits for it: it comes while the search runs,
                // however fast the machine.
                const bool tenu = ecran::retenir_en_plein_travail(t, "Il y a  ", [&] {
                    const pid_t pid = t.programme();
                    t.touches({"C-c"});
                    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!ecran::signal_en_suspens(pid, SIGINT) && std::chrono::steady_clock::now() < limite)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ASSERT_TRUE(ecran::signal_en_suspens(pid, SIGINT)) << "Ctrl-C never reached the program";
                });
                if (!tenu) {
                    vu.clear();
                    continue;
                }
            }
            ASSERT_TRUE(t.attendre_question(kMenu)) << t.ecran();
            std::string e = t.tout();
            // The search had ended, the screen not showing it yet, when it
            // was held: not the case sought, and the range grows.
            if (interrompre && e.find("\nInterruption ") == std::string::npos && e.find("Il y a  ") != std::string::npos) {
                vu.clear();
                continue;
            }
            std::smatch m;
            if (!interrompre) {
                ASSERT_TRUE(std::regex_search(e, m, std::regex("\n *Il y a  [^\n]*\n[ \n]*demande terminee en ([0-9]+),([0-9]) s\n")))
                    << e;
                EXPECT_GE(virgule(m[1], m[2]), 1.0) << e;
                EXPECT_EQ(e.find("Interruption"), std::string::npos) << e;
                continue;
            }
            // The line, at the start of a line of its own.
            std::size_t p = e.find("\nInterruption ");
            ASSERT_NE(p, std::string::npos) << e;
            const std::string ligne = e.substr(p + 1, e.find('\n', p + 1) - p - 1);
            const std::regex arret("Interruption \\(concatenation\\) apres ([0-9]+),([0-9]) s, nombre ([0-9]+) sur " +
                                   std::to_string(w) +
                                   " \\([0-9]+,[0-9] % fait\\), ([0-9]+) nombres trouves ; ([0-9]+) nombres premiers "
                                   "gardes\\.");
            ASSERT_TRUE(std::regex_match(ligne, m, arret)) << ligne;
            EXPECT_GE(virgule(m[1], m[2]), 1.0) << e;
            EXPECT_EQ(e.find("Il y a  "), std::string::npos) << e;
            EXPECT_EQ(e.find("demande terminee"), std::string::npos) << e;
            // What it says was found is what the same search up to where it
            // stood finds.
            const std::string jusqua = m[3], trouves = m[4];
            auto r = essai::lancer("4\n3\n1\n" + jusqua + "\n1\n0\n0\n");
            EXPECT_NE(r.sortie.find("Il y a  " + trouves + "  nombres "), std::string::npos) << jusqua << " " << trouves;
            // What the line says is kept is what the files hold.
            long gardes = std::stol(m[5]);
            t.ligne("0");
            EXPECT_EQ(t.statut(), 1);
            EXPECT_EQ(essai::lire(t.dossier() + "/NN2.txt"), std::to_string(gardes));
            EXPECT_EQ(essai::lire(t.dossier() + "/liste2.txt"), essai::liste_de(gardes));
        }
        EXPECT_FALSE(vu.empty()) << "no progress line";
    }
}

// The time of a long request comes right after its result, before anything
// of the next question: in the ranked listing, before the status line that
// heads it. The request lasts over a second however fast the machine: the
// program is held still in its midst, the rank growing until it is caught
// there.
TEST_F(TerminalAides, DureeDUneDemandeAvantLaQuestionSuivante) {
    bool tenu = false;
    for (long k = 1000000; !tenu && k < (1L << 40); k *= 4) {
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("2");
        ASSERT_TRUE(t.attendre_question("? :"));
        t.ligne("=" + std::to_string(k));
        tenu = ecran::retenir_en_plein_travail(t, "eme nombre premier");
        if (!tenu) continue;
        ASSERT_TRUE(t.attendre([](const std::string& e) {
            return e.find("Dernier nombre charge/calcule") != std::string::npos && derniere_ligne(e).ends_with("? :");
        })) << t.tout();
        std::string e = t.tout();
        EXPECT_TRUE(std::regex_search(e, std::regex(std::to_string(k) + " eme nombre premier : [^\n]*\ndemande terminee en "
                                                    "[0-9]+,[0-9] s\n[ \n]*Dernier nombre charge/calcule")))
            << e;
        t.ligne("0");
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("0");
        EXPECT_EQ(t.statut(), 1);
    }
    EXPECT_TRUE(tenu) << "no request held in its midst";
}

// A factorization left to the elliptic curves says how far their level is,
// and when it should end at their pace, and that Ctrl-C stops it; Ctrl-C
// then says what was stopped.
TEST_F(TerminalAides, FactorisationLongueAnnonceSaDuree) {
    // A prime of 45 digits times one of 110 (from gp's nextprime).
    const std::string n =
        "33354593312090361273449770689979013930172914658333705265495445913650932047062838254024568038440991"
        "84455333581382320725158622282640949713298189833043415009";
    const std::regex ligne(
        "factorisation, courbes elliptiques \\(facteurs de ([0-9]+) chiffres\\) : [0-9]+ s, ([0-9]+) / ([0-9]+) "
        "courbes, niveau fini dans environ ([0-9]+,[0-9] s|[0-9]+ min [0-9]{2} s|[0-9]+ h [0-9]{2} min [0-9]{2} s), "
        "Ctrl-C pour abandonner");
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question("N ? :"));
    t.ligne(n);
    std::smatch m;
    std::string vu;
    ASSERT_TRUE(t.attendre(
        [&](const std::string& e) {
            vu = derniere_ligne(e);
            return std::regex_match(vu, m, ligne);
        },
        180))
        << t.ecran();
    EXPECT_LT(std::stol(m[2]), std::stol(m[3])) << vu;
    const std::string chiffres = m[1];
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre_question(kMenu)) << t.ecran();
    EXPECT_TRUE(std::regex_search(
        t.tout(), std::regex("\nInterruption \\(decomposition\\) apres [0-9]+,[0-9] s, factorisation, courbes elliptiques "
                             "\\(facteurs de [0-9]+ chiffres\\) ; [0-9]+ nombres premiers gardes\\.\n")))
        << t.tout();
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
}

// Letters outside ASCII show and are kept as typed, whatever the locale the
// environment names (none, "C"): the answer is refused, its line comes back
// with the Up arrow and stays in the history file.
TEST_F(TerminalAides, LettresAccenteesCommeTapees) {
    for (const char* avant : {"", "env LC_ALL=C"}) {
        SCOPED_TRACE(avant);
        const std::string home = dossier_temporaire();
        Terminal t(home, "", avant);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question("N ? :"));
        t.taper("été");
        ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : été"); }))
            << t.ecran();
        t.touches({"Enter"});
        ASSERT_TRUE(t.attendre_texte("entier positif d'au plus 199 chiffres attendu"));
        ASSERT_TRUE(t.attendre_question("N ? :"));
        t.touches({"Up"});
        ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : été"); }))
            << t.ecran();
        t.touches({"C-u", "C-d"});
        EXPECT_EQ(t.statut(), 1);
        EXPECT_EQ(essai::lire(home + "/.premiers_historique"), std::string("1\nété\n"));
    }
}

// Both files deleted under a running program: the next request that needs
// the list is still answered, and its one notice says that the primes it
// computes are no longer kept; nothing is written again in their place.
TEST_F(TerminalAides, FichiersSupprimesPendantLeLancement) {
    const std::string erreurs = dossier_temporaire() + "/erreurs";
    Terminal t(home_, "2>" + erreurs);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question("N ? :"));
    t.ligne("15");
    ASSERT_TRUE(t.attendre_question("Non [0] :"));
    ASSERT_EQ(::unlink((t.dossier() + "/liste2.txt").c_str()), 0);
    ASSERT_EQ(::unlink((t.dossier() + "/NN2.txt").c_str()), 0);
    for (const char* n : {"1000003", "1000000007"}) {
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question("N ? :"));
        t.ligne(n);
        ASSERT_TRUE(t.attendre_texte(std::string(n) + "  est un nombre premier.")) << t.ecran();
        ASSERT_TRUE(t.attendre_question("Non [0] :"));
    }
    t.ligne("0");
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
    EXPECT_EQ(essai::lire(erreurs),
              std::string("Attention : fichier ./liste2.txt impossible a ouvrir : les nombres premiers calcules ne "
                          "seront pas gardes.\n"));
    EXPECT_FALSE(essai::lire(t.dossier() + "/liste2.txt"));
    EXPECT_FALSE(essai::lire(t.dossier() + "/NN2.txt"));
}

}  // namespace
