// The program at a real terminal, a tmux pane: the line editor, the history of
// answers across runs, type-ahead, Ctrl-C, end of input and the progress line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "nfs.h"
#include "pilote.h"
#include "terminal.h"

namespace {

using essai::dossier_temporaire;

// The tmux driver: the pane, its keys, its screen and the program in it.
using namespace ecran;

const char* kMenu = "Quel est votre choix ? :";
const char* kN = "N ? :";
const char* kEncore = "Nouvelle valeur de N ? Oui [1] , Non [0] :";

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_present()) GTEST_SKIP() << "tmux is not installed";
        home_ = dossier_temporaire();
    }
    std::string home_;
};

// A line edited with the arrows, Home/End, Ctrl-A/E and Backspace gives the
// answer as it finally stands; the answers are kept in the home folder, not
// in the working folder, and the Up arrow brings them back in the next run.
TEST_F(TerminalTest, LigneEditeeEtHistoriqueEntreDeuxLancements) {
    {
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question(kN));
        // A line erased whole is still being typed.
        t.taper("77");
        t.touches({"C-u"});
        t.taper("8");
        t.touches({"BSpace"});
        t.taper("125");
        t.touches({"Left", "BSpace"});  // 15
        t.touches({"Home"});
        t.taper("3");  // 315
        t.touches({"End"});
        t.taper("0");  // 3150
        t.touches({"C-a"});
        t.taper("1");  // 13150
        t.touches({"C-e", "BSpace"});  // 1315
        t.touches({"Enter"});
        ASSERT_TRUE(t.attendre_texte("1315 =  (5) X (263)"));
        std::string e = t.ecran();
        // The prompt's line as the terminal shows it without the editor,
        // followed by the answer.
        EXPECT_NE(e.find("\n         N ? : 1315\n"), std::string::npos) << e;
        ASSERT_TRUE(t.attendre_question(kEncore));
        t.ligne("0");
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("0");
        EXPECT_EQ(t.statut(), 1);
        EXPECT_EQ(t.modes(), "icanon echo");
        std::vector<std::string> fichiers;
        for (auto& f : std::filesystem::directory_iterator(t.dossier()))
            fichiers.push_back(f.path().filename().string());
        std::sort(fichiers.begin(), fichiers.end());
        EXPECT_EQ(fichiers, (std::vector<std::string>{"NN2.txt", "liste2.txt"}));
    }
    auto historique = essai::lire(home_ + "/.premiers_historique");
    ASSERT_TRUE(historique);
    EXPECT_NE(historique->find("1315"), std::string::npos);

    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    // The latest answers first: the "1" just typed, "0" (twice in a row,
    // kept once), then 1315.
    t.touches({"Up"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 1"); }));
    t.touches({"Up"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 0"); }));
    t.touches({"Up"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 1315"); }));
    t.touches({"Enter"});
    EXPECT_TRUE(t.attendre_texte("1315 =  (5) X (263)"));
}

std::size_t occurrences(const std::string& s, const std::string& m) {
    std::size_t n = 0;
    for (std::size_t p = s.find(m); p != std::string::npos; p = s.find(m, p + m.size())) ++n;
    return n;
}

// Where the program stands once it has taken some lines and waits for the
// next one: the last line of its prompt, and how many times that text has
// been written so far. Both come from the same lines sent through a pipe,
// whose output ends with that prompt.
struct Attente {
    std::string invite;
    std::size_t fois = 0;
};
Attente attente_apres(const std::string& lignes) {
    std::string s = essai::lancer(lignes).sortie;
    std::size_t p = s.rfind('\n');
    std::string d = p == std::string::npos ? s : s.substr(p + 1);
    d = sans_blancs_a_droite(d);
    std::size_t q = d.find_first_not_of(" \t");
    d = q == std::string::npos ? "" : d.substr(q);
    return {d, occurrences(s, d)};
}

// The editor changes only how a line is typed: a session of plain typing
// (refusals, blanks, several answers on a line, Backspace) leaves the screen
// that the same keys leave where the program reads a pipe fed line by line
// by the terminal, which is how it reads without the editor. Each line is
// typed once the program waits for it, however slow the machine: a line
// typed earlier would be type-ahead, which the terminal shows at once.
TEST_F(TerminalTest, MemeEcranQueSansEditeur) {
    const std::vector<std::string> lignes = {
        "6", "1 7", "1", "  100  ", "abc", "12345678901234567890123", "0", "2", "10", "=5", "*", "1",
        "3", "0", "0", "3", "10", "100", "0", "4", "1", "2357", "0", "0", "5", "13\b2"};
    std::vector<Attente> attentes;
    std::string lu;
    for (const std::string& l : lignes) {
        std::size_t p = l.find('\b');
        lu += (p == std::string::npos ? l : l.substr(0, p - 1) + l.substr(p + 1)) + "\n";
        attentes.push_back(attente_apres(lu));
        ASSERT_FALSE(attentes.back().invite.empty()) << lu;
    }
    auto session = [&](Terminal& t) {
        EXPECT_TRUE(t.attendre_question(kMenu));
        for (std::size_t k = 0; k < lignes.size(); ++k) {
            const std::string& l = lignes[k];
            std::size_t p = l.find('\b');
            if (p == std::string::npos) {
                t.taper(l);
            } else {
                t.taper(l.substr(0, p));
                t.touches({"BSpace"});
                t.taper(l.substr(p + 1));
            }
            t.touches({"Enter"});
            const Attente& a = attentes[k];
            bool attendu = t.attendre(
                [&](const std::string& e) {
                    std::string d = derniere_ligne(e);
                    return d.ends_with(a.invite) && occurrences(t.tout(), a.invite) == a.fois;
                },
                120);
            EXPECT_TRUE(attendu) << "after " << l << ": " << a.fois << " times " << a.invite << "\n" << t.tout();
            if (!attendu) break;
        }
        return t.tout();
    };
    Terminal avec(home_);
    Terminal sans(home_, "", "cat |");
    std::string a = session(avec), b = session(sans);
    EXPECT_NE(a.find("N ? : 2357"), std::string::npos);
    EXPECT_NE(a.find("Quel est votre choix ? : 12\n"), std::string::npos);
    // At a terminal each refusal has its line on standard error, which the
    // screen without the editor, standard input a pipe, does not show.
    std::string refus = "chiffre de 0 a 5 attendu\n";
    EXPECT_GE(occurrences(a, refus), 2u) << a;
    EXPECT_EQ(occurrences(b, "attendu"), 0u) << b;
    a = std::regex_replace(a, std::regex("[^\n]*\\battendue?\\b[^\n]*\n|\ndemande terminee en [^\n]*\n"), "");
    EXPECT_TRUE(a == b) << "with the editor:\n" << a << "\nwithout:\n" << b;
}

// Several answers on one line, and answers typed while the program works,
// reach the questions that follow, in order.
// An answer found in the history by an incremental search (Ctrl-R) is
// taken by the Enter that ends the search, as in shells; the next question,
// or the line a refused answer gets and its question again, is then drawn
// once.
TEST_F(TerminalTest, RechercheDansLHistorique) {
    struct Cas {
        const char* cherche;   // typed after Ctrl-R
        const char* question;  // the last line the Enter brings
        const char* refus;     // the line a refused answer gets, or ""
    };
    const Cas cas[] = {
        {"3", "Limite inferieure ? :", ""},
        {"20", kMenu, "chiffre de 0 a 5 attendu"},
    };
    // The dialogue of a search between two bounds, its answers.
    const std::pair<const char*, const char*> bornes[] = {
        {"Limite inferieure ? :", "10"}, {"Limite superieure ? :", "20"}, {"Toute la liste : ?", "1"}};
    auto dialogue = [&](Terminal& t) {
        for (auto [question, reponse] : bornes) {
            ASSERT_TRUE(t.attendre_question(question)) << t.tout();
            t.ligne(reponse);
        }
    };
    Terminal t(home_);
    // The history: such a search.
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("3");
    dialogue(t);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cherche);
        ASSERT_TRUE(t.attendre_question(kMenu)) << t.tout();
        std::size_t avant = occurrences(t.tout(), c.question);
        t.touches({"C-r"});
        t.taper(c.cherche);
        t.touches({"Enter"});
        ASSERT_TRUE(t.attendre([&](const std::string&) {
            std::string e = t.tout();
            return occurrences(e, c.question) > avant && derniere_ligne(e).ends_with(c.question);
        }, 10)) << t.tout();
        // A second prompt, if any, is drawn before the editor reads the
        // next key: one typed, its echo seen, then erased.
        const std::string marque = std::string(c.question) + " z";
        t.taper("z");
        ASSERT_TRUE(t.attendre([&](const std::string& e) { return derniere_ligne(e).ends_with(marque); }, 10))
            << t.tout();
        std::string e = sans_blancs_a_droite(t.tout());
        t.touches({"BSpace"});
        ASSERT_TRUE(t.attendre([&](const std::string& x) { return derniere_ligne(x).ends_with(c.question); }, 10))
            << t.tout();
        EXPECT_EQ(occurrences(e, c.question), avant + 1) << e;
        // Above the question, the last line that holds anything: not the
        // question again, and the refusal's line where there is one.
        std::size_t p = e.rfind('\n');
        ASSERT_NE(p, std::string::npos);
        std::string au_dessus = derniere_ligne(e.substr(0, p));
        EXPECT_FALSE(au_dessus.ends_with(c.question)) << e;
        if (*c.refus) {
            EXPECT_EQ(au_dessus, c.refus) << e;
        }
        if (std::string(c.question) != kMenu) dialogue(t);
    }
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
    EXPECT_EQ(t.modes(), "icanon echo");
}

TEST_F(TerminalTest, ReponsesTapeesDAvance) {
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1 2");
    ASSERT_TRUE(t.attendre_texte("2  est un nombre premier."));
    ASSERT_TRUE(t.attendre_question(kEncore));
    t.ligne("0");
    // The last answers typed while the search runs, the program held still
    // in its midst: the range grows until it is caught there.
    bool pris = false;
    for (long b = 4000000; !pris && b < (1L << 60); b *= 4) {
        ASSERT_TRUE(t.attendre_question(kMenu));
        const std::vector<std::string> avant = {"4", "3", "1", std::to_string(b), "1"};
        for (const std::string& r : avant) t.ligne(r);
        pris = retenir_en_plein_travail(t, "Il y a  ", [&] {
            t.ligne("0");
            t.ligne("0");
            // Shown by the terminal as they are typed.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        if (!pris) {
            ASSERT_TRUE(t.attendre_question(kMenu));
            ASSERT_TRUE(t.attendre_texte("Il y a  "));
            t.ligne("0");
            continue;
        }
        EXPECT_EQ(t.statut(), 1);
        // The count the same answers give through a pipe.
        std::string reponses;
        for (const std::string& r : avant) reponses += r + "\n";
        auto r = essai::lancer(reponses + "0\n0\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.sortie, m, std::regex("Il y a  [0-9]+  nombres  premiers")));
        EXPECT_NE(t.tout().find(m[0]), std::string::npos) << t.tout();
    }
    EXPECT_TRUE(pris) << "no search long enough to type the answers during it";
    EXPECT_EQ(t.modes(), "icanon echo");
}

// A resumption heard while nothing took the terminal (the program stopped
// and resumed without a shell taking it back, or the signal handled late by
// another thread, after the next question was drawn) leaves the question as
// it is drawn: it is not drawn a second time, and the line goes on.
TEST_F(TerminalTest, RepriseSansChangementDeLEcran) {
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.taper("1");
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with(std::string(kMenu) + " 1"); }));
    pid_t pid = t.programme();
    ASSERT_GT(pid, 0);
    for (bool arret : {false, true}) {
        SCOPED_TRACE(arret);
        if (arret) essai::arreter(pid);
        ::kill(pid, SIGCONT);
        // A second drawing, if any, comes before the editor reads the next
        // key: one typed, its echo seen, then erased.
        t.taper("2");
        ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with(std::string(kMenu) + " 12"); }, 10))
            << t.tout();
        EXPECT_EQ(occurrences(t.tout(), kMenu), 1u) << t.tout();
        t.touches({"BSpace"});
        ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with(std::string(kMenu) + " 1"); }, 10))
            << t.tout();
    }
    t.touches({"Enter"});
    ASSERT_TRUE(t.attendre_question(kN)) << t.tout();
    t.touches({"C-d"});
    EXPECT_EQ(t.statut(), 1);
    EXPECT_EQ(occurrences(t.tout(), kN), 1u) << t.tout();
}

// Typed at a terminal with the output going to a file, the answers are read
// as they come, without the editor: the file holds what a pipe gives.
TEST_F(TerminalTest, SortieDansUnFichier) {
    const std::string fichier = dossier_temporaire() + "/sortie";
    Terminal t(home_, ">" + fichier);
    // Nothing on the screen tells when a question comes: the terminal keeps
    // the lines until they are read.
    for (const char* l : {"1", "  15 4", "0", "0"}) t.ligne(l);
    EXPECT_EQ(t.statut(), 1);
    EXPECT_EQ(essai::lire(fichier), essai::lancer("1\n  15 4\n0\n0\n").sortie);
}

// Ctrl-C at a question abandons the line and the dialogue: the main menu
// comes back, the primes already computed kept, and the terminal in the
// editor's hands again; at the main menu too. Ctrl-D on an empty line (and
// not a line erased whole) ends the program with status 1.
TEST_F(TerminalTest, CtrlCRameneAuMenu) {
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    t.ligne("1000003");
    ASSERT_TRUE(t.attendre_texte("1000003  est un nombre premier."));
    ASSERT_TRUE(t.attendre_question(kEncore));
    // Ctrl-C empties what the terminal holds: the keys must have reached
    // the editor first.
    t.taper("12");
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("Non [0] : 12"); }));
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre_question(kMenu));
    EXPECT_NE(t.tout().find("Non [0] : 12^C\n\n   POUR MODIFIER"), std::string::npos) << t.tout();
    // Inside the dialogue of the bounds, and at the menu itself.
    t.ligne("3");
    ASSERT_TRUE(t.attendre_question("Limite inferieure ? :"));
    t.ligne("10");
    ASSERT_TRUE(t.attendre_question("Limite superieure ? :"));
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.taper("4");
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("choix ? : 4"); }));
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre([&](const std::string&) { return occurrences(t.tout(), "POUR MODIFIER") == 4; }));
    ASSERT_TRUE(t.attendre_question(kMenu));
    // The line abandoned is not taken: the next answer is typed afresh.
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    // Ctrl-D elsewhere in the line deletes the character under the cursor.
    t.taper("123");
    t.touches({"Home", "C-d", "BSpace", "End", "C-d", "BSpace"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 2"); }));
    t.touches({"BSpace", "C-d"});
    EXPECT_EQ(t.statut(), 1);
    // The shell's next words at the start of a line.
    EXPECT_NE(t.ecran().find("N ? :\nSTATUT=1"), std::string::npos) << t.ecran();
    EXPECT_EQ(t.modes(), "icanon echo");
    // The primes the first request computed were kept: the 168 primes
    // below 1000, the list agreeing with its count.
    auto compte = essai::lire(t.dossier() + "/NN2.txt");
    auto liste = essai::lire(t.dossier() + "/liste2.txt");
    ASSERT_TRUE(compte && liste);
    EXPECT_GE(std::stol(*compte), 168);
    EXPECT_EQ(*liste, essai::liste_de(std::stol(*compte)));
}

// Whatever ends the program at a terminal, the cursor is left at the start
// of a line and the terminal as the program found it.
TEST_F(TerminalTest, FinAuDebutDUneLigne) {
    struct Cas {
        int signal;  // 0: Ctrl-D
        int statut;
    };
    for (Cas c : {Cas{SIGTERM, 143}, Cas{SIGHUP, 129}, Cas{0, 1}}) {
        SCOPED_TRACE(c.signal);
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question(kN));
        if (c.signal) {
            t.taper("12");
            ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 12"); }));
            ::kill(t.programme(), c.signal);
        } else {
            t.touches({"C-d"});
        }
        EXPECT_EQ(t.statut(), c.statut);
        std::string e = t.ecran();
        EXPECT_TRUE(std::regex_search(e, std::regex("N \\? :( 12)?\nSTATUT=" + std::to_string(c.statut)))) << e;
        EXPECT_EQ(t.modes(), "icanon echo");
    }
}

// A long search shows a live progress line on standard error, which is gone
// once the result is written: the screen is then exactly that of the same
// session with standard error elsewhere, where nothing at all is drawn.
TEST_F(TerminalTest, LigneDeProgresPuisEcranIntact) {
    // The search's own measure, then its pace or the table's growth.
    const std::regex progres("nombre : [0-9]+ / [0-9]+ \\([0-9]+,[0-9] %\\), ([0-9]+ /s|[0-9]+ nombres premiers connus)");
    auto session = [](Terminal& t, const std::string& borne, const std::function<void()>& pendant) {
        EXPECT_TRUE(t.attendre_question(kMenu));
        t.ligne("4");
        EXPECT_TRUE(t.attendre_question("Quel est votre choix ? :"));
        t.ligne("3");
        EXPECT_TRUE(t.attendre_question("Limite inferieure ? :"));
        t.ligne("1");
        EXPECT_TRUE(t.attendre_question("Limite superieure ? :"));
        t.ligne(borne);
        EXPECT_TRUE(t.attendre_question("Toute la liste : ?"));
        t.ligne("1");
        pendant();
        EXPECT_TRUE(t.attendre_texte("Il y a  "));
        EXPECT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).find(kMenu) != std::string::npos; }));
    };
    // The search is held still in its midst for longer than the line waits,
    // and must then go on long enough for the line to be seen: its range
    // grows until it does, with no ceiling, whatever the speed of the machine.
    std::string borne;
    std::string vu;
    for (long b = 256000000; vu.empty() && b < (1L << 60); b *= 4) {
        borne = std::to_string(b);
        Terminal t(home_);
        session(t, borne, [&] {
            if (!retenir_en_plein_travail(t, "Il y a  ")) return;
            t.attendre([&](const std::string& e) {
                std::smatch m;
                std::string d = derniere_ligne(e);
                if (std::regex_search(d, m, progres)) vu = d;
                return !vu.empty() || e.find("Il y a  ") != std::string::npos;
            });
            if (vu.empty()) return;
            // Keys typed while the line is shown, the program held still so
            // that they come while it is: an arrow and Backspace among them
            // reach the next question as typed, shown by the editor only.
            pid_t pid = t.programme();
            ASSERT_GT(pid, 0);
            ::kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::string pendant_l_arret = t.ecran();
            t.taper("12");
            t.touches({"Left", "BSpace"});
            t.taper("3");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(t.ecran(), pendant_l_arret);
            ::kill(pid, SIGCONT);
        });
        if (vu.empty()) continue;
        EXPECT_NE(vu.find("/ " + borne + " ("), std::string::npos) << vu;
        ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with(std::string(kMenu) + " 32"); }));
        std::string avec = t.tout();  // the time line scrolls the screen by one row
        EXPECT_EQ(avec.find("nombre : "), std::string::npos) << avec;
        avec = sans_blancs_a_droite(avec);
        avec.resize(avec.size() - 3);  // the answer typed ahead
        // The time the search took, on standard error too, on a line of its
        // own after the result.
        avec = std::regex_replace(avec, std::regex("\ndemande terminee en [^\n]*\n"), "");

        const std::string erreurs = dossier_temporaire() + "/erreurs";
        Terminal sans(home_, "2>" + erreurs);
        session(sans, borne, [] {});
        EXPECT_EQ(avec, sans_blancs_a_droite(sans.tout()));
        EXPECT_EQ(essai::lire(erreurs), std::string());
    }
    EXPECT_FALSE(vu.empty()) << "no progress line up to the bound " << borne;
}

// A factorization left to the libraries runs in a child process, which
// reports no measure: the line says what is awaited and for how long, and is
// gone once the result is written. The product grows until the wait is long
// enough to show it.
TEST_F(TerminalTest, LigneDAttentePendantUneFactorisation) {
    // Beyond 172 bits the line also names the search under way.
    const std::regex attente("factorisation[^:]* : [0-9]+ s(, .*)?");
    std::string vu;
    for (const char* n : {"30000000000000000000000000096400000000000000000000000002233",
                          "300000000000000000000000000000161900000000000000000000000000007301"}) {
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question(kN));
        t.ligne(n);
        t.attendre(
            [&](const std::string& e) {
                std::string d = derniere_ligne(e);
                if (std::regex_match(d, attente)) vu = d;
                return !vu.empty() || e.find(kEncore) != std::string::npos;
            },
            300);
        ASSERT_TRUE(t.attendre([](const std::string& e) { return e.find(kEncore) != std::string::npos; }, 300));
        if (vu.empty()) continue;
        std::string e = t.ecran();
        EXPECT_NE(e.find(std::string(n) + " =  ("), std::string::npos) << e;
        EXPECT_FALSE(std::regex_search(e, std::regex("factorisation[^:\n]* : [0-9]+ s"))) << e;
        break;
    }
    EXPECT_FALSE(vu.empty()) << "no waiting line";
}

// A number of more than 100 digits is left to the elliptic curves alone:
// the line names the size of the factors they are searching (the level of
// the schedule under way), and Ctrl-C brings the menu back.
TEST_F(TerminalTest, LaLigneNommeLeNiveauDesCourbes) {
    // A prime of 45 digits times one of 110 (from gp's nextprime).
    const std::string n =
        "33354593312090361273449770689979013930172914658333705265495445913650932047062838254024568038440991"
        "84455333581382320725158622282640949713298189833043415009";
    const std::regex niveau("factorisation, courbes elliptiques \\(facteurs de ([0-9]+) chiffres\\) : [0-9]+ s(, .*)?");
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    t.ligne(n);
    int chiffres = 0;
    ASSERT_TRUE(t.attendre(
        [&](const std::string& e) {
            std::smatch m;
            std::string d = derniere_ligne(e);
            if (!std::regex_match(d, m, niveau)) return false;
            chiffres = std::stoi(m[1]);
            return true;
        },
        120))
        << t.ecran();
    // One of the schedule's levels: 15, 20, 25... digits.
    EXPECT_TRUE(chiffres >= 15 && chiffres % 5 == 0) << chiffres;
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre_question(kMenu)) << t.ecran();
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
}

// Once the curves found nothing, the number field sieve (forced here from 55
// digits on): the line names its stage and the share of the relations the
// sieving has; Ctrl-C brings the menu back.
TEST_F(TerminalTest, LaLigneNommeLEtapeDuCribleAlgebrique) {
    if (premiers::chemin_cado().empty()) GTEST_SKIP() << "CADO-NFS is not installed here";
    // A prime of 29 digits times one of 30 (from gp's nextprime).
    const std::string n = "4880184164885489502030815497317751829560044179272202055053";
    // Whichever stage the line is at when seen: on a fast machine the sieving
    // of so small a number can pass between two drawings of the line.
    const std::regex criblage(
        "crible algebrique, (selection polynomiale|criblage|filtrage|algebre lineaire|racine carree)"
        "( [0-9]+ %)?(, encore .* environ)? : [0-9]+ s(, .*)?");
    Terminal t(home_, "", "PREMIERS_NFS_CHIFFRES=55");
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    t.ligne(n);
    ASSERT_TRUE(t.attendre([&](const std::string& e) { return std::regex_match(derniere_ligne(e), criblage); }, 600))
        << t.ecran();
    t.touches({"C-c"});
    ASSERT_TRUE(t.attendre_question(kMenu)) << t.ecran();
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
}

}  // namespace

namespace {

// A dialogue of refused answers: each answer, and the line it must get on
// standard error at a terminal (empty: accepted).
struct Refus {
    const char* question;  // the last line of the question it answers
    const char* reponse;
    const char* ligne;
};
const Refus kRefus[] = {
    {kMenu, "6", "chiffre de 0 a 5 attendu"},
    {kMenu, "oui", "chiffre de 0 a 5 attendu"},
    {kMenu, "1", ""},
    {kN, "12.0", "entier positif d'au plus 199 chiffres attendu"},
    {kN, "-15", "entier positif d'au plus 199 chiffres attendu"},
    {kN, "15", ""},
    {kEncore, "oui", "0 ou 1 attendu"},
    {kEncore, "0", ""},
    {kMenu, "3", ""},
    {"Limite inferieure ? :", "1,000", "entier de 1 a 9223372036854775807 attendu"},
    {"Limite inferieure ? :", "0", "entier de 1 a 9223372036854775807 attendu"},
    {"Limite inferieure ? :", "9223372036854775808", "entier de 1 a 9223372036854775807 attendu"},
    {"Limite inferieure ? :", "10", ""},
    {"Limite superieure ? :", "5", "limite superieure d'au moins 10 attendue"},
    {"Limite inferieure ? :", "1", ""},
    {"Limite superieure ? :", "10", ""},
    {"Toute la liste : ?", "1", ""},
    {kMenu, "2", ""},
    {"[0]  ? :", "=", ""},  // no mistake: the rank follows
    {"[0]  ? :", "=1", "=K attendu avec K d'au moins 3"},
    {"[0]  ? :", "abc", "K, -K, =K, =-K, * ou 0 attendu (K entier de 1 a 9223372036854775807)"},
    {"[0]  ? :", "*", ""},
    {kMenu, "1", ""},
    {"Rang du nombre ? :", "9", "entier de 1 a 3 attendu"},
    {"Rang du nombre ? :", "0", "entier de 1 a 3 attendu"},  // the reader's refusal names the same range
    {"Rang du nombre ? :", "3", ""},
    {kMenu, "5", ""},
    {"Minorant ? :", "2", ""},
    {"Majorant ? :", "5", ""},
    {"cherches ? :", "2", ""},
    {"ait lieu ? :", "1", "entier de 2 a 9223372036854775807 attendu"},
    {"ait lieu ? :", "0", "entier de 2 a 9223372036854775807 attendu"},
    {"ait lieu ? :", "2", ""},
    {kMenu, "0", ""},
    {"[0]  ? :", "0", ""},
    {kMenu, "0", ""},
};

std::string reponses_refus() {
    std::string s;
    for (const Refus& r : kRefus) s += std::string(r.reponse) + "\n";
    return s;
}

}  // namespace

// At a terminal, a refused answer gets one line on standard error saying what
// the question accepts, then the question again; the features' own range
// checks say theirs. Enter on an empty line draws the prompt again. With
// standard error elsewhere, or through a pipe, nothing of it is written.
TEST_F(TerminalTest, RefusExpliques) {
    const std::string erreurs = dossier_temporaire() + "/erreurs";
    for (bool au_terminal : {true, false}) {
        SCOPED_TRACE(au_terminal);
        Terminal t(home_, au_terminal ? "" : "2>" + erreurs);
        std::map<std::string, std::size_t> vues;
        for (std::size_t k = 0; k < std::size(kRefus); ++k) {
            const Refus& r = kRefus[k];
            ASSERT_TRUE(t.attendre_question(r.question)) << r.reponse << "\n" << t.tout();
            if (std::string(r.reponse) == "15") {
                // An empty line first: the same prompt comes back under it.
                t.touches({"Enter"});
                ASSERT_TRUE(t.attendre([](const std::string& e) {
                    return e.find("         N ? :\n         N ? :") != std::string::npos &&
                           derniere_ligne(e).ends_with(kN);
                }));
            }
            const std::string suivante = k + 1 < std::size(kRefus) ? kRefus[k + 1].question : "";
            std::size_t avant = suivante.empty() ? 0 : occurrences(t.tout(), suivante);
            t.ligne(r.reponse);
            if (*r.ligne) {
                // The line, then the question again (the dialogue's first
                // where both bounds are asked again).
                std::string attendu = std::string(r.reponse) + "\n" + (au_terminal ? std::string(r.ligne) + "\n" : "");
                ASSERT_TRUE(t.attendre([&](const std::string&) {
                    std::string e = t.tout();
                    return occurrences(e, suivante) > avant && derniere_ligne(e).ends_with(suivante);
                })) << r.reponse << "\n" << t.tout();
                std::string e = t.tout();
                EXPECT_NE(e.find(attendu), std::string::npos) << r.reponse << "\n" << e;
                std::size_t n = ++vues[r.ligne];
                EXPECT_EQ(occurrences(e, r.ligne), au_terminal ? n : 0u) << r.ligne << "\n" << e;
            }
        }
        EXPECT_EQ(t.statut(), 1);
        std::size_t refuses = std::count_if(std::begin(kRefus), std::end(kRefus), [](const Refus& r) { return *r.ligne; });
        EXPECT_EQ(occurrences(t.tout(), "attendu"), au_terminal ? refuses : 0u) << t.tout();
    }
    EXPECT_EQ(essai::lire(erreurs), std::string());
    // Through a pipe: the same answers, the reference's screen and nothing
    // on standard error.
    auto r = essai::lancer(reponses_refus());
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(occurrences(r.sortie, "attendu"), 0u);
}

namespace {

// A shell's job control, in a few lines of Perl (part of every Debian
// system): the program runs in a process group of its own in the
// foreground of the terminal; when it stops, the terminal is given back in
// the mode the shell had, as shells do, and "[suspendu]" is written.
const char* kJobs = R"(use POSIX;
$SIG{TTOU} = 'IGNORE';
my $t = POSIX::Termios->new; $t->getattr(0);
pipe(my $r, my $w);
my $pid = fork;
if ($pid == 0) { close $w; setpgid(0, 0); sysread($r, my $x, 1); $SIG{TTOU} = 'DEFAULT'; exec @ARGV; exit 127; }
close $r; setpgid($pid, $pid); tcsetpgrp(0, $pid); syswrite($w, "x"); close $w;
while (waitpid($pid, WUNTRACED) == $pid) {
  my $s = ${^CHILD_ERROR_NATIVE};
  if (WIFSTOPPED($s)) { $t->setattr(0, TCSANOW); print "[suspendu]\n"; next; }
  tcsetpgrp(0, getpgrp());
  exit(WIFEXITED($s) ? WEXITSTATUS($s) : 128 + WTERMSIG($s));
}
exit 126;
)";

char etat(pid_t pid) {
    auto c = essai::champs_stat("/proc/" + std::to_string(pid) + "/stat");
    return c.empty() ? 0 : c[0][0];
}

}  // namespace

// Ctrl-Z at a question stops the program; the shell takes the terminal back
// in its own mode. Resumed (fg), the program sets the editor's mode again
// and draws the prompt and the line typed so far on a line of their own:
// the keys then edit that line, and the answer taken is the one shown.
TEST_F(TerminalTest, SuspensionPuisReprise) {
    if (std::system("perl -MPOSIX -e 1 2>/dev/null") != 0) GTEST_SKIP() << "perl is not installed";
    const std::string script = dossier_temporaire() + "/jobs.pl";
    essai::ecrire(script, kJobs);
    Terminal t(home_, "", "perl " + cite(script));
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    t.taper("123");
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("N ? : 123"); }));
    pid_t jobs = t.programme();
    ASSERT_GT(jobs, 0);
    pid_t pid = enfant(jobs);
    ASSERT_GT(pid, 0);
    for (int fois = 0; fois < 2; ++fois) {
        t.touches({"C-z"});
        ASSERT_TRUE(t.attendre([&](const std::string&) { return etat(pid) == 'T'; }, 10)) << etat(pid);
        ASSERT_TRUE(t.attendre([&](const std::string&) { return occurrences(t.tout(), "[suspendu]") == fois + 1u; }));
        // fg
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(t.attendre([&](const std::string& e) {
            return derniere_ligne(e) == "         N ? : 123" && occurrences(t.tout(), "N ? : 123") == fois + 2u;
        })) << t.tout();
    }
    // 12345, then Left and Backspace: 1235, which only the editor's mode
    // gives (the terminal's own would echo the arrow and keep it).
    t.taper("45");
    t.touches({"Left", "BSpace"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e) == "         N ? : 1235"; })) << t.tout();
    t.touches({"Enter"});
    EXPECT_TRUE(t.attendre_texte("1235 =  (5) X (13) X (19)")) << t.tout();
    ASSERT_TRUE(t.attendre_question(kEncore));
    t.ligne("0");
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
    EXPECT_EQ(t.modes(), "icanon echo");
}

namespace {

long memoire_max_ko(pid_t pid) {
    auto s = essai::lire("/proc/" + std::to_string(pid) + "/status");
    std::smatch m;
    if (!s || !std::regex_search(*s, m, std::regex("VmHWM:\\s*([0-9]+) kB"))) return -1;
    return std::stol(m[1]);
}

// One short session: the menu, a factorization of 15, the way out.
void session_courte(Terminal& t) {
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    t.ligne("15");
    ASSERT_TRUE(t.attendre_question(kEncore));
    t.ligne("0");
    ASSERT_TRUE(t.attendre_question(kMenu));
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
}

std::vector<std::string> lignes(const std::string& s) {
    std::vector<std::string> v;
    std::size_t d = 0;
    for (std::size_t f; (f = s.find('\n', d)) != std::string::npos; d = f + 1) v.push_back(s.substr(d, f - d));
    return v;
}

}  // namespace

// The history file is used only where it is a regular file: a link to a
// file of the user's is neither read nor written nor changed in mode, a
// FIFO does not hold up the start, and either is left as it is.
TEST_F(TerminalTest, HistoriqueQuiNEstPasUnFichier) {
    const std::string h = home_ + "/.premiers_historique";
    const std::string cible = home_ + "/notes";
    essai::ecrire(cible, "mes notes\n");
    ::chmod(cible.c_str(), 0644);
    ASSERT_EQ(::symlink(cible.c_str(), h.c_str()), 0);
    {
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        // Nothing was taken from it.
        t.touches({"Up"});
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question(kN));
        EXPECT_NE(t.ecran().find("Quel est votre choix ? : 1\n"), std::string::npos) << t.ecran();
        t.ligne("15");
        ASSERT_TRUE(t.attendre_question(kEncore));
        t.ligne("0");
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("0");
        EXPECT_EQ(t.statut(), 1);
    }
    EXPECT_EQ(essai::lire(cible), "mes notes\n");
    struct stat st;
    ASSERT_EQ(::stat(cible.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::lstat(h.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    ASSERT_EQ(::unlink(h.c_str()), 0);
    ASSERT_EQ(::mkfifo(h.c_str(), 0600), 0);
    {
        Terminal t(home_);
        session_courte(t);
    }
    ASSERT_EQ(::lstat(h.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A huge history (a 48 MB line, thousands of others, one longer than a line
// may be) is read from its end only: the start takes little memory, the
// last answers come back with Up, and the first answer leaves the last
// 1000 lines at most, none too long. The answers after that are appended,
// what the file holds left as it is.
TEST_F(TerminalTest, HistoriqueLongLuParSaFin) {
    const std::string h = home_ + "/.premiers_historique";
    {
        std::string s(48 << 20, '7');
        s += "\n";
        for (int k = 0; k < 2500; ++k) {
            s += "a" + std::to_string(k) + "\n";
            if (k == 2400) s += std::string(5000, '8') + "\n";
        }
        essai::ecrire(h, s);
    }
    Terminal t(home_);
    ASSERT_TRUE(t.attendre_question(kMenu));
    pid_t pid = t.programme();
    long ko = memoire_max_ko(pid);
    EXPECT_GT(ko, 0);
    EXPECT_LT(ko, 32 * 1024) << "VmHWM " << ko << " kB";
    t.touches({"Up"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("choix ? : a2499"); }));
    t.touches({"Up"});
    ASSERT_TRUE(t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("choix ? : a2498"); }));
    t.touches({"C-u"});
    t.ligne("1");
    ASSERT_TRUE(t.attendre_question(kN));
    auto apres_un = essai::lire(h);
    ASSERT_TRUE(apres_un);
    auto v = lignes(*apres_un);
    ASSERT_FALSE(v.empty());
    EXPECT_LE(v.size(), 1000u);
    EXPECT_EQ(v.back(), "1");
    EXPECT_EQ(v[v.size() - 2], "a2499");
    for (const std::string& l : v) EXPECT_LE(l.size(), 2048u);
    struct stat st;
    ASSERT_EQ(::stat(h.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const ino_t inode = st.st_ino;
    t.ligne("15");
    ASSERT_TRUE(t.attendre_question(kEncore));
    t.ligne("0");
    ASSERT_TRUE(t.attendre_question(kMenu));
    auto apres = essai::lire(h);
    ASSERT_TRUE(apres);
    EXPECT_EQ(*apres, *apres_un + "15\n0\n");
    ASSERT_EQ(::stat(h.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    t.ligne("0");
    EXPECT_EQ(t.statut(), 1);
}

// A window narrowed while the progress line is shown folds it over several
// rows: the line is drawn again at once to the new width, and erased whole,
// leaving no piece of it on the screen.
TEST_F(TerminalTest, LigneDeProgresDansUneFenetreRetrecie) {
    std::string vu, redessinee;
    for (long b = 256000000; redessinee.empty() && b < (1L << 60); b *= 4) {
        Terminal t(home_);
        ASSERT_TRUE(t.attendre_question(kMenu));
        t.ligne("4");
        ASSERT_TRUE(t.attendre_question("Quel est votre choix ? :"));
        t.ligne("3");
        ASSERT_TRUE(t.attendre_question("Limite inferieure ? :"));
        t.ligne("1");
        ASSERT_TRUE(t.attendre_question("Limite superieure ? :"));
        t.ligne(std::to_string(b));
        ASSERT_TRUE(t.attendre_question("Toute la liste : ?"));
        t.ligne("1");
        if (!retenir_en_plein_travail(t, "Il y a  ")) continue;
        t.attendre([&](const std::string& e) {
            std::string d = derniere_ligne(e);
            if (d.starts_with("nombre : ") && d.size() > 40) vu = d;
            return !vu.empty() || e.find("Il y a  ") != std::string::npos;
        });
        if (vu.empty()) continue;
        // Narrowed while the program is held still, so that the line is
        // folded before it can be drawn again.
        pid_t pid = t.programme();
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGSTOP);
        t.largeur(30);
        ::kill(pid, SIGCONT);
        t.attendre([&](const std::string& e) {
            std::string d = derniere_ligne(e);
            if (d.starts_with("nombre : ") && d.size() <= 29 && d != vu.substr(0, d.size())) redessinee = d;
            return !redessinee.empty() || e.find("Il y a  ") != std::string::npos;
        }, 20);
        // Ctrl-C, or the end of the work: either way the line is erased.
        t.touches({"C-c"});
        // Widened again, the rows folded are joined again as they were.
        t.attendre([](const std::string& e) { return derniere_ligne(e).ends_with("? :"); });
        t.largeur(200);
        // The menu again (the editor folds its prompt itself: that stays).
        ASSERT_TRUE(t.attendre([&](const std::string& e) {
            return derniere_ligne(e).ends_with("? :") && occurrences(t.tout(), "POUR MODIFIER") == 2;
        })) << t.tout();
        std::string e = t.ecran();
        for (const char* morceau : {"nombre :", "%)", " /s"}) EXPECT_EQ(e.find(morceau), std::string::npos) << morceau << "\n" << e;
    }
    EXPECT_FALSE(redessinee.empty()) << "no progress line drawn again after the resize (" << vu << ")";
}
