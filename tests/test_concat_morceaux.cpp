// The search between two bounds by chunks against the one-number scan run on
// each number: same output, same files, same table, whatever the chunking.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "recherche.h"
#include "commun.h"
#include "etat.h"
#include "moteur.h"

using namespace essai;

namespace {

// What a search leaves: its output, both files, the table's counters and the
// values the one-number path leaves behind.
struct Trace {
    std::string sortie;
    std::optional<std::string> liste, compte;
    std::int64_t np = 0, npmax = 0, Npremmax = 0, NN = 0, pos = 0;
    std::int64_t w1 = 0, w2 = 0;
    int stop2 = 0;
    std::string debu;
};

bool operator==(const Trace& x, const Trace& y) {
    return x.sortie == y.sortie && x.liste == y.liste && x.compte == y.compte && x.np == y.np &&
           x.npmax == y.npmax && x.Npremmax == y.Npremmax && x.NN == y.NN && x.pos == y.pos &&
           x.w1 == y.w1 && x.w2 == y.w2 && x.stop2 == y.stop2 && x.debu == y.debu;
}

std::ostream& operator<<(std::ostream& o, const Trace& t) {
    return o << "np " << t.np << " npmax " << t.npmax << " Npremmax " << t.Npremmax << " NN " << t.NN
             << " pos " << t.pos << " w1 " << t.w1 << " w2 " << t.w2 << " stop2 " << t.stop2 << " debu "
             << t.debu << " liste " << (t.liste ? t.liste->size() : 0) << " octets, sortie "
             << t.sortie.size() << " octets";
}

// The files a search starts from: none (fresh), or the first n primes.
struct Depart {
    long premiers = 0;
};

// Runs the searches (the choice, then the answers: bounds and mode) with the
// settings r in a fresh folder, in a child process: the engine keeps what it
// knows of its files for the whole run of a process.
Trace chercher(const premiers::ReglagesRecherche& r, const Depart& d, const std::vector<std::pair<int, std::string>>& recherches) {
    const std::string dossier = dossier_temporaire();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dossier.c_str()) != 0) _exit(2);
        if (d.premiers > 0) {
            ecrire("liste2.txt", liste_de(d.premiers));
            ecrire("NN2.txt", std::to_string(d.premiers));
        }
        premiers::initialiser_fichiers();
        premiers::initialiser_table();
        std::string sortie;
        for (const auto& [choix, reponses] : recherches) {
            premiers::choix0 = choix;
            sortie += avec_entree(reponses, [&] { premiers::Nconcat(r); });
        }
        std::ostringstream o;
        o << premiers::np << " " << premiers::npmax << " " << premiers::Npremmax << " " << premiers::NN << " "
          << premiers::pos << " " << premiers::w1 << " " << premiers::w2 << " " << premiers::stop2 << " "
          << premiers::debu;
        ecrire("etat", o.str());
        ecrire("sortie", sortie);
        _exit(0);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    Trace t;
    t.sortie = lire(dossier + "/sortie").value_or("");
    t.liste = lire(dossier + "/liste2.txt");
    t.compte = lire(dossier + "/NN2.txt");
    std::istringstream e(lire(dossier + "/etat").value_or(""));
    e >> t.np >> t.npmax >> t.Npremmax >> t.NN >> t.pos >> t.w1 >> t.w2 >> t.stop2 >> t.debu;
    return t;
}

// The searches by chunks with the settings r against the same searches one
// number at a time.
void comparer(const premiers::ReglagesRecherche& r, const Depart& d,
              const std::vector<std::pair<int, std::string>>& recherches, const std::string& quoi) {
    premiers::ReglagesRecherche un_a_un;
    un_a_un.recherche_rapide = false;
    Trace ref = chercher(un_a_un, d, recherches);
    Trace vite = chercher(r, d, recherches);
    EXPECT_TRUE(vite == ref) << quoi << "\n  par morceaux : " << vite << "\n  un a un :      " << ref;
    if (vite.sortie != ref.sortie) {
        std::size_t q = 0;
        while (q < vite.sortie.size() && q < ref.sortie.size() && vite.sortie[q] == ref.sortie[q]) ++q;
        ADD_FAILURE() << quoi << ": sorties differentes a l'octet " << q << ": ..."
                      << ref.sortie.substr(q > 40 ? q - 40 : 0, 80) << " / ..."
                      << vite.sortie.substr(q > 40 ? q - 40 : 0, 80);
    }
}

// The search by chunks of the given size, its sieve ending at plafond.
premiers::ReglagesRecherche reglage(std::uint64_t morceau, std::uint64_t plafond, bool lot = true,
                                    bool grouper = false) {
    premiers::ReglagesRecherche r;
    r.taille_morceau = morceau;
    r.plafond_crible = plafond;
    r.tests_en_lot = lot;
    r.tout_grouper = grouper;
    return r;
}

const std::vector<std::pair<std::string, std::string>> kIntervalles = {
    {"1", "1"},        {"2", "2"},        {"9", "11"},          {"1", "30"},
    {"99", "101"},     {"1", "1200"},     {"200", "320"},       {"2003", "2111"},
    {"3001", "3109"},  {"10000", "10312"}, {"999999", "1000001"}, {"1000000", "1000400"},
    {"9999990", "10000200"}, {"100000", "100130"},
};

// Every interval, both choices, both display modes, one search per process
// state, from fresh files and from files holding many primes.
void tout_comparer(const premiers::ReglagesRecherche& r, const Depart& d, const std::string& quoi) {
    for (const auto& [bas, haut] : kIntervalles)
        for (int choix : {2, 3})
            for (int mode : {0, 1})
                comparer(r, d, {{choix, bas + " " + haut + " " + std::to_string(mode)}},
                         quoi + " choix " + std::to_string(choix) + " de " + bas + " a " + haut +
                             (mode ? " effectif" : " liste"));
}

}  // namespace

// Chunks of a few numbers put their boundaries everywhere: inside runs of
// numbers sharing a prefix, at digit-count changes, at leading-zero pieces.
TEST(Morceaux, PetitsMorceauxFichiersNeufs) {
    const auto r = reglage(7, 1ull << 36);
    tout_comparer(r, {}, "morceaux de 7, fichiers neufs,");
}

TEST(Morceaux, GrandsMorceauxFichiersPleins) {
    const auto r = reglage(1 << 16, 1ull << 36);
    tout_comparer(r, {20000}, "morceaux de 65536, 20000 premiers,");
}

TEST(Morceaux, MorceauxMoyensPeuDePremiers) {
    const auto r = reglage(100, 1ull << 36);
    tout_comparer(r, {40}, "morceaux de 100, 40 premiers,");
}

// The prime tests that bring primes into the table made one by one between
// the entries, as where memory is short.
TEST(Morceaux, TestsUnParUn) {
    const auto r = reglage(100, 1ull << 36, false);
    tout_comparer(r, {}, "un par un, fichiers neufs,");
    tout_comparer(r, {40}, "un par un, 40 premiers,");
}

// Pieces beyond the sieve are tested one by one: a sieve ending at 1000
// leaves most of them to that test.
TEST(Morceaux, PiecesAuDelaDuCrible) {
    const auto r = reglage(64, 1000);
    tout_comparer(r, {}, "crible jusqu'a 1000,");
    comparer(r, {}, {{2, "123456789012 123456789912 0"}}, "12 chiffres, liste");
    comparer(r, {}, {{3, "123456789012 123456790912 1"}}, "12 chiffres, choix 3 effectif");
}

// A narrow search far from 0: the sieve stops short of its numbers, each
// chunk sieving its own in a window, here across a change of digit count.
TEST(Morceaux, FenetresLoinDeZero) {
    const auto r = reglage(64, 1ull << 36);
    for (int choix : {2, 3})
        for (int mode : {0, 1})
            comparer(r, {}, {{choix, "999999999900 1000000000100 " + std::to_string(mode)}},
                     "autour de 10^12, choix " + std::to_string(choix) + (mode ? " effectif" : " liste"));
    comparer(r, {}, {{2, "20000000 20000300 0"}, {3, "20000000 20000300 0"}}, "20000000, deux recherches");
    // Beyond 2^46 each number is tested on its own.
    comparer(r, {}, {{2, "99999999999990 100000000000040 0"}, {3, "100000000000000 100000000000200 1"}},
             "autour de 10^14");
}

// Every chunk in flight merged at once: the tests of many chunks bring the
// table in one engine run before their entries are written.
TEST(Morceaux, MorceauxFusionnesEnsemble) {
    const auto r = reglage(7, 1ull << 36, true, true);
    tout_comparer(r, {}, "morceaux de 7 fusionnes ensemble, fichiers neufs,");
    tout_comparer(r, {40}, "morceaux de 7 fusionnes ensemble, 40 premiers,");
}

// Several searches one after another in one run: each starts from the table
// and the files the previous ones left.
TEST(Morceaux, RecherchesSuccessives) {
    const auto r = reglage(50, 1ull << 36);
    const std::vector<std::pair<int, std::string>> suite = {
        {3, "1 500 0"}, {2, "100000 100300 1"}, {2, "1 20000 0"}, {3, "4000000 4000500 0"}, {2, "30 40 1"}};
    comparer(r, {}, suite, "suite, fichiers neufs");
    comparer(r, {300}, suite, "suite, 300 premiers");
    comparer(reglage(50, 1ull << 36, false), {300}, suite, "suite un par un, 300 premiers");
}
