// The two files shared with other programs and people, through the built
// program: files replaced, shortened or unlinked between and during requests,
// instances started together, links to other files, a read-only folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "commun.h"

using namespace essai;
using namespace essai::coherence;

namespace {

// A file put in place by a rename, as another instance creating it does.
void remplacer(const std::string& chemin, const std::string& contenu) {
    ecrire(chemin + ".autre", contenu);
    std::rename((chemin + ".autre").c_str(), chemin.c_str());
}

// The files of the folder other than the two the program keeps.
std::vector<std::string> autres_fichiers(const std::string& d) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(d)) {
        std::string n = e.path().filename();
        if (n != "liste2.txt" && n != "NN2.txt") v.push_back(n);
    }
    return v;
}

}  // namespace

TEST(Partage, LaListeChangeeEntreDeuxDemandes) {
    // A holds 100000 primes and waits at its question; meanwhile the files
    // change under it. A's next request takes the list as it then is: never
    // its primes behind someone else's, the files agreeing after it.
    struct Cas {
        const char* quoi;
        std::function<void(const std::string&)> faire;
        long apres;      // primes the files hold after A's next request
        int notices;     // on A's standard error
    };
    const Cas cas[] = {
        {"NN2.txt supprime, une autre instance recree les deux",
         [](const std::string& d) {
             std::remove((d + "/NN2.txt").c_str());
             Options b;
             b.dossier = d;
             Resultat rb = lancer("0\n", b);
             EXPECT_EQ(rb.liste, "2 3 ");
         },
         100010, 0},
        {"la liste raccourcie sur place",
         [](const std::string& d) {
             std::filesystem::resize_file(d + "/liste2.txt", liste_de(50000).size());
             ecrire(d + "/NN2.txt", "50000");
         },
         100010, 0},
        {"la liste remplacee par une plus longue",
         [](const std::string& d) {
             remplacer(d + "/liste2.txt", liste_de(120000));
             remplacer(d + "/NN2.txt", "120000");
         },
         120000, 0},
        {"la liste remplacee par une liste abimee au rang 1001",
         [](const std::string& d) {
             remplacer(d + "/liste2.txt", liste_de(1000) + "15 " + liste_de(3000).substr(liste_de(1001).size()));
             remplacer(d + "/NN2.txt", "3000");
         },
         100010, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options a;
        a.quand = [](const std::string&, const std::string& s) {
            return s.find(entree_rang(100000)) != std::string::npos;
        };
        a.agir = c.faire;
        a.suite = "=100010\n0\n0\n";
        Resultat r = lancer("2\n=100000\n", a);
        EXPECT_EQ(r.statut, 1);
        EXPECT_NE(r.sortie.find(entree_rang(100010)), std::string::npos);
        EXPECT_EQ(compte(r.erreur, "Attention : "), c.notices) << r.erreur;
        EXPECT_EQ(fichiers_coherents(r), c.apres);
        EXPECT_TRUE(autres_fichiers(r.dossier).empty());
    }
}

TEST(Partage, LaListeRemplaceePendantUnCalcul) {
    // Replaced (as a fresh start recreates it) while A computes: nothing more
    // goes to the unlinked file and no count describes it; A's answer is
    // right, and its next request puts its primes in the new list.
    // A goes in steps, held still between them, so that the files are
    // replaced in its run however fast the machine is; its count, not yet
    // that of the request, says the run was under way.
    Options a;
    a.pas_a_pas = true;
    a.quand = [](const std::string& d, const std::string&) {
        struct stat st;
        return ::stat((d + "/liste2.txt").c_str(), &st) == 0 && st.st_size > (1 << 20);
    };
    a.geler_pendant_agir = true;
    std::optional<std::string> liste_vue, compte_vu;
    bool en_plein_run = false;
    a.agir = [&](const std::string& d) {
        auto c = lire(d + "/NN2.txt");
        en_plein_run = c && !c->empty() && std::stol(*c) < 2000000;
        remplacer(d + "/liste2.txt", "2 3 ");
        remplacer(d + "/NN2.txt", "2");
    };
    a.garder_entree = true;
    a.suite = "=2000005\n0\n0\n";
    Resultat r = lancer("2\n=2000000\n", a);
    EXPECT_TRUE(en_plein_run);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(entree_rang(2000000)), std::string::npos);
    EXPECT_NE(r.sortie.find(entree_rang(2000005)), std::string::npos);
    EXPECT_LE(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_EQ(fichiers_coherents(r), 2000005);
}

TEST(Partage, CinqInstancesDemarreesEnsemble) {
    // In an empty folder, five at once, each with its own request: every one
    // finds the files made (no notice but the wait for another's run), every
    // answer right, the files agreeing at the end, no file left beside them.
    for (int essai = 0; essai < 10; ++essai) {
        SCOPED_TRACE(essai);
        std::string d = dossier_temporaire();
        Resultat r[5];
        std::vector<std::thread> t;
        std::atomic<int> prets{0};
        for (int k = 0; k < 5; ++k)
            t.emplace_back([&, k] {
                // All five started at the same moment.
                ++prets;
                while (prets < 5) std::this_thread::yield();
                Options o;
                o.dossier = d;
                o.delai_max = 60;
                r[k] = lancer("2\n=" + std::to_string(20000 + 1000 * k) + "\n0\n0\n", o);
            });
        for (auto& x : t) x.join();
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r[k].statut, 1);
            EXPECT_NE(r[k].sortie.find(entree_rang(20000 + 1000 * k)), std::string::npos);
            EXPECT_EQ(compte(r[k].erreur, "Attention : "), compte(r[k].erreur, "attente de la fin de sa demande en cours")) << r[k].erreur;
        }
        EXPECT_EQ(fichiers_coherents(lire(d + "/liste2.txt"), lire(d + "/NN2.txt")), 24000);
        EXPECT_TRUE(autres_fichiers(d).empty());
    }
}

TEST(Partage, UnFichierQuiNestPasUneListeNestJamaisReecrit) {
    // Whatever liste2.txt names, a file whose first entry is not 2 is no
    // damaged list: one notice naming it, an end with a status of its own,
    // the file and the count as they were.
    struct Cas {
        const char* quoi;
        std::string contenu;
        bool lien;
    };
    const Cas cas[] = {
        {"un lien vers un texte", "Cher ami,\nvoici mes notes.\n", true},
        {"un lien vers des nombres qui ne commencent pas par 2", "3 5 7 ", true},
        {"un fichier de nombres qui commence par 1", "1 2 3 5 ", false},
        {"un fichier qui commence par 23", "23 29 31 ", false},
        {"un mot colle au 2", "2a 3 5 ", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        std::string d = dossier_temporaire();
        std::string cible = c.lien ? dossier_temporaire() + "/notes.txt" : d + "/liste2.txt";
        ecrire(cible, c.contenu);
        if (c.lien) {
            ASSERT_EQ(symlink(cible.c_str(), (d + "/liste2.txt").c_str()), 0);
        }
        ecrire(d + "/NN2.txt", "3");
        Options o;
        o.dossier = d;
        o.delai_max = 20;
        Resultat r = lancer("2\n=30\n0\n0\n", o);
        EXPECT_NE(r.statut, 0);
        EXPECT_NE(r.statut, 1);
        EXPECT_LT(r.statut, 128);
        EXPECT_EQ(r.sortie, "");
        EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
        EXPECT_NE(r.erreur.find("liste2.txt"), std::string::npos) << r.erreur;
        EXPECT_EQ(lire(cible), c.contenu);
        EXPECT_EQ(lire(d + "/NN2.txt"), "3");
        struct stat st;
        ASSERT_EQ(lstat((d + "/liste2.txt").c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.lien);
    }
}

TEST(Partage, LiensVersUneListeOuUnFichierVide) {
    // A link to a valid list is used as the list; a link to an empty file is
    // a missing list: both files made afresh, the empty file left alone.
    {
        std::string d = dossier_temporaire();
        std::string cible = dossier_temporaire() + "/ma_liste.txt";
        ecrire(cible, liste_de(20));
        ASSERT_EQ(symlink(cible.c_str(), (d + "/liste2.txt").c_str()), 0);
        ecrire(d + "/NN2.txt", "20");
        Options o;
        o.dossier = d;
        Resultat r = lancer("2\n=30\n0\n0\n", o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreur, "");
        EXPECT_NE(r.sortie.find(entree_rang(30)), std::string::npos);
        EXPECT_EQ(lire(cible), liste_de(30));
        EXPECT_EQ(lire(d + "/NN2.txt"), "30");
    }
    {
        std::string d = dossier_temporaire();
        std::string cible = dossier_temporaire() + "/vide.txt";
        ecrire(cible, "");
        ASSERT_EQ(symlink(cible.c_str(), (d + "/liste2.txt").c_str()), 0);
        ecrire(d + "/NN2.txt", "7");
        Options o;
        o.dossier = d;
        Resultat r = lancer("2\n=30\n0\n0\n", o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreur, "");
        EXPECT_NE(r.sortie.find(entree_rang(30)), std::string::npos);
        EXPECT_EQ(lire(cible), "");
        EXPECT_EQ(fichiers_coherents(r), 30);
    }
}

TEST(Partage, UnTexteMisALaPlaceDeLaListeEntreDeuxDemandes) {
    // The same between two requests: the program ends at the next one, the
    // text as it was.
    const std::string texte = "Liste des courses : pain, lait.\n";
    Options a;
    a.quand = [](const std::string&, const std::string& s) { return s.find(entree_rang(100)) != std::string::npos; };
    a.agir = [&](const std::string& d) { remplacer(d + "/liste2.txt", texte); };
    a.suite = "=200\n0\n0\n";
    Resultat r = lancer("2\n=100\n", a);
    EXPECT_NE(r.statut, 0);
    EXPECT_NE(r.statut, 1);
    EXPECT_LT(r.statut, 128);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_EQ(r.liste, texte);
    EXPECT_EQ(r.compte, "100");
}

TEST(Partage, UneListeEnLectureSeuleEstLueEtUtilisee) {
    // A folder that cannot be written: the list is read and used, one notice
    // says the new primes cannot be kept, every answer right, the files as
    // they were.
    Tmpfs t(16 << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    ecrire(t.dossier + "/liste2.txt", liste_de(1000));
    ecrire(t.dossier + "/NN2.txt", "1000");
    if (!t.lecture_seule()) GTEST_SKIP() << "pas de montage en lecture seule ici";
    Options o;
    o.dossier = t.dossier;
    Resultat r = lancer("2\n=500\n=1200\n0\n1\n" + std::to_string(premier_de_rang(1100) * premier_de_rang(1150)) +
                            "\n0\n0\n",
                        o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(entree_rang(500)), std::string::npos);
    EXPECT_NE(r.sortie.find(entree_rang(1200)), std::string::npos);
    EXPECT_NE(r.sortie.find(" =  (" + std::to_string(premier_de_rang(1100)) + ") X (" +
                            std::to_string(premier_de_rang(1150)) + ")"),
              std::string::npos);
    EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
    EXPECT_NE(r.erreur.find("lecture seule"), std::string::npos) << r.erreur;
    EXPECT_EQ(r.liste, liste_de(1000));
    EXPECT_EQ(r.compte, "1000");
}

TEST(Partage, LesFichiersTemporairesDesProgrammesFinisSontEnleves) {
    // A program killed between writing a file beside its place and renaming
    // it leaves that file; the next start removes it, and only those of
    // processes that no longer run.
    std::string d = dossier_temporaire();
    const std::string mort = "NN2.txt.999999999.3.1f.tmp", vivant = "NN2.txt." + std::to_string(getpid()) + ".0.2a.tmp",
                      autre = "NN2.txt.sauvegarde";
    for (const std::string& f : {mort, vivant, autre}) ecrire(d + "/" + f, "5");
    Options o;
    o.dossier = d;
    o.liste = liste_de(5);
    o.compte = "5";
    Resultat r = lancer("0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_FALSE(lire(d + "/" + mort).has_value());
    EXPECT_EQ(lire(d + "/" + vivant), "5");
    EXPECT_EQ(lire(d + "/" + autre), "5");
}
