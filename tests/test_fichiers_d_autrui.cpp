// Other people's files and other programs' hands on the program's own, through
// the built program: links and second names of the count, a text put where the
// list was, the list rewritten in place or cut while a run appends to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "commun.h"

using namespace essai;
using namespace essai::coherence;

namespace {

bool est_un_lien(const std::string& chemin) {
    struct stat st;
    return lstat(chemin.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Writes contenu over the start of the file at chemin, in place: the same
// file, its size unchanged when contenu is as long as it.
void recrire_sur_place(const std::string& chemin, const std::string& contenu, long off = 0) {
    int fd = open(chemin.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, contenu.data(), contenu.size(), off), static_cast<ssize_t>(contenu.size()));
    close(fd);
}

}  // namespace

TEST(FichiersDAutrui, UnCompteQuiNePeutEtreRemplaceNestEcritQueDansLeDossier) {
    // The count cannot be replaced by a rename (a read-only folder, a full
    // disk). NN2.txt is a link to a file elsewhere, or a second name of one:
    // that file is someone else's and is never written; the count that
    // cannot be written gets its notice, the link stays a link.
    struct Cas {
        const char* quoi;
        bool lecture_seule;  // else the disk filled
        bool lien;           // else a second name (hard link)
        std::string cible;   // what the other file holds
        std::string reponses;
    };
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    const Cas cas[] = {
        {"dossier en lecture seule, lien vers un texte", true, true, passwd, "2\n=3\n0\n0\n"},
        {"disque plein, lien vers un texte", false, true, passwd, "2\n=3\n0\n0\n"},
        {"disque plein, lien vers un compte", false, true, "2", "2\n=6\n0\n0\n"},
        {"disque plein, second nom d'un texte", false, false, passwd, "1\n360\n0\n0\n"},
        {"disque plein, second nom d'un compte", false, false, "2", "2\n=3\n0\n0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Tmpfs t(1 << 20);
        if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
        // A second name must lie on the same file system, outside the folder.
        const std::string d = t.dossier + "/ici";
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        const std::string cible = c.lien ? dossier_temporaire() + "/passwd" : t.dossier + "/passwd";
        ecrire(cible, c.cible);
        ecrire(d + "/liste2.txt", "2 3 ");
        if (c.lien) {
            ASSERT_EQ(symlink(cible.c_str(), (d + "/NN2.txt").c_str()), 0);
        } else {
            ASSERT_EQ(link(cible.c_str(), (d + "/NN2.txt").c_str()), 0);
        }
        if (c.lecture_seule) {
            if (!t.lecture_seule()) GTEST_SKIP() << "pas de montage en lecture seule ici";
        } else {
            remplir_disque(t.dossier);
        }
        Options o;
        o.dossier = d;
        o.delai_max = 30;
        Resultat r = lancer(c.reponses, o);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(lire(cible), c.cible);
        EXPECT_EQ(est_un_lien(d + "/NN2.txt"), c.lien);
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_GE(compte(r.erreur, "Attention : "), 1) << r.erreur;
        // No notice says a count was written.
        EXPECT_EQ(r.erreur.find("compte refait"), std::string::npos) << r.erreur;
        if (c.cible != "2") {
            EXPECT_NE(r.erreur.find("ecriture impossible dans ./NN2.txt"), std::string::npos) << r.erreur;
        }
    }
}

TEST(FichiersDAutrui, UnFichierQuiNestPasUneListeNestPasRemplaceAuDepart) {
    // NN2.txt missing: the files are made afresh over a list or over
    // nothing, never over a file of another kind named liste2.txt, which is
    // refused as when the count is there.
    struct Cas {
        const char* quoi;
        std::string liste;
        bool refuse;
    };
    const Cas cas[] = {
        {"des notes", "mes notes\n", true},
        {"des nombres qui ne commencent pas par 2", "3 5 7 ", true},
        {"une liste", liste_de(10), false},
        {"des blancs", " \n\t ", false},
        {"un fichier vide", "", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options o;
        o.liste = c.liste;
        Resultat r = lancer("2\n=5\n0\n0\n", o);
        if (c.refuse) {
            EXPECT_EQ(r.statut, 2);
            EXPECT_EQ(r.sortie, "");
            EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
            EXPECT_NE(r.erreur.find("n'est pas une liste"), std::string::npos) << r.erreur;
            EXPECT_EQ(r.liste, c.liste);
            EXPECT_FALSE(r.compte.has_value());
        } else {
            EXPECT_EQ(r.statut, 1);
            EXPECT_EQ(r.erreur, "");
            EXPECT_NE(r.sortie.find(entree_rang(5)), std::string::npos);
            EXPECT_EQ(fichiers_coherents(r), 5);
        }
    }
}

TEST(FichiersDAutrui, LaListeRecriteSurPlacePendantUneQuestion) {
    // A holds 100000 primes and waits at its question; meanwhile the list is
    // written over in place: the same file, the same size, other bytes. A's
    // next request sees it: a text is refused as at the start, a list with
    // other entries at its head or at its end is mended with the table.
    const long n = 100000;
    const std::string liste = liste_de(n);
    std::string texte;
    while (texte.size() < liste.size()) texte += "root:x:0:0:root:/root:/bin/bash\n";
    texte.resize(liste.size());
    // The entry of rank 3 (5, at offset 4) and the last digit of the last one.
    std::string tete = liste, queue = liste;
    tete[4] = '9';
    char& dernier = queue[queue.size() - 2];
    dernier = dernier == '1' ? '3' : '1';
    struct Cas {
        const char* quoi;
        const std::string* contenu;
        bool refuse;
    };
    const Cas cas[] = {
        {"un texte", &texte, true},
        {"une autre entree en tete", &tete, false},
        {"une autre derniere entree", &queue, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options a;
        a.quand = [](const std::string&, const std::string& s) { return s.find(entree_rang(n)) != std::string::npos; };
        a.agir = [&](const std::string& d) {
            ASSERT_EQ(lire(d + "/liste2.txt"), liste);
            recrire_sur_place(d + "/liste2.txt", *c.contenu);
        };
        a.suite = "=" + std::to_string(n + 10) + "\n0\n0\n";
        Resultat r = lancer("2\n=" + std::to_string(n) + "\n", a);
        if (c.refuse) {
            EXPECT_EQ(r.statut, 2);
            EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
            EXPECT_NE(r.erreur.find("n'est pas une liste"), std::string::npos) << r.erreur;
            EXPECT_EQ(r.sortie.find(entree_rang(n + 10)), std::string::npos);
            EXPECT_EQ(r.liste, texte);
            EXPECT_EQ(r.compte, std::to_string(n));
        } else {
            EXPECT_EQ(r.statut, 1);
            EXPECT_NE(r.sortie.find(entree_rang(n + 10)), std::string::npos);
            EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
            EXPECT_EQ(fichiers_coherents(r), n + 10);
        }
    }
}

TEST(FichiersDAutrui, LaListeCoupeeOuRecritePendantUnCalcul) {
    // A list of 1000 primes, a request for three million: once the list has
    // grown, the program held still, the list is cut or written over in
    // place (the same size) by another program, and the program let go on.
    // It writes nothing more to that file: no stretch of NUL bytes behind a
    // cut, no prime behind a text, and no count for entries no longer there.
    // A cut list is taken as it then is, with one notice, the files left
    // agreeing; a text is refused as at the start, as it was left.
    struct Cas {
        const char* quoi;
        long coupe;  // -1: written over with a text instead
    };
    const Cas cas[] = {{"coupee a 0", 0}, {"coupee a 100", 100}, {"coupee a 5000", 5000}, {"recrite", -1}};
    const long cible = 3000000;
    const std::string liste = liste_de(1000);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options o;
        o.liste = liste;
        o.compte = "1000";
        o.pas_a_pas = true;
        o.quand = [&](const std::string& d, const std::string&) {
            struct stat st;
            return stat((d + "/liste2.txt").c_str(), &st) == 0 &&
                   st.st_size >= static_cast<off_t>(liste.size()) + (64 << 10);
        };
        bool en_cours = false;
        std::string texte;
        std::optional<std::string> compte_vu;
        o.agir = [&](const std::string& d) {
            // Its run still under way: the count is not yet its last.
            compte_vu = lire(d + "/NN2.txt");
            en_cours = compte_vu != std::to_string(cible);
            if (c.coupe >= 0) {
                ASSERT_EQ(truncate((d + "/liste2.txt").c_str(), c.coupe), 0);
            } else {
                struct stat st;
                ASSERT_EQ(stat((d + "/liste2.txt").c_str(), &st), 0);
                while (texte.size() < static_cast<std::size_t>(st.st_size)) texte += "root:x:0:0:root:/root:/bin/bash\n";
                texte.resize(static_cast<std::size_t>(st.st_size));
                recrire_sur_place(d + "/liste2.txt", texte);
            }
        };
        o.delai_max = 120;
        Resultat r = lancer("2\n=" + std::to_string(cible) + "\n0\n0\n", o);
        ASSERT_TRUE(en_cours);
        EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
        ASSERT_TRUE(r.liste.has_value());
        if (c.coupe >= 0) {
            EXPECT_EQ(r.statut, 1);
            EXPECT_NE(r.sortie.find(entree_rang(cible)), std::string::npos);
            EXPECT_NE(r.erreur.find("modifie par un autre programme pendant le calcul"), std::string::npos) << r.erreur;
            EXPECT_EQ(r.liste->find('\0'), std::string::npos);
            EXPECT_EQ(fichiers_coherents(r), cible);
        } else {
            EXPECT_EQ(r.statut, 2);
            EXPECT_NE(r.erreur.find("n'est pas une liste"), std::string::npos) << r.erreur;
            EXPECT_TRUE(r.liste == texte) << r.liste->size() << " octets, " << texte.size() << " recrits";
            EXPECT_EQ(r.compte, compte_vu);
        }
    }
}

TEST(FichiersDAutrui, UneListeATrouEnTeteEstUneListeAbimee) {
    // A list whose first bytes are NUL, its entries behind them: what a
    // write past the end of a list cut to nothing left (an older build). It
    // is a list damaged from its start, made afresh; not another's file.
    const std::string d = dossier_temporaire();
    {
        int fd = open((d + "/liste2.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string suite = "7927 7933 7937 ";
        ASSERT_EQ(pwrite(fd, suite.data(), suite.size(), 1 << 20), static_cast<ssize_t>(suite.size()));
        close(fd);
    }
    ecrire(d + "/NN2.txt", "1003");
    Options o;
    o.dossier = d;
    Resultat r = lancer("2\n=20\n0\n0\n", o);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.sortie.find(entree_rang(20)), std::string::npos);
    EXPECT_NE(r.erreur.find("abime des son debut"), std::string::npos) << r.erreur;
    EXPECT_EQ(fichiers_coherents(r), 20);
}

TEST(FichiersDAutrui, CeQuUnArretBrutalLaisseNeTrompeAucuneDemande) {
    // The files as a kill leaves them: more entries than the count says (and
    // a last one cut short), or a count above the entries. A request below
    // the count neither uses nor touches what lies beyond it; the first one
    // beyond it mends the files, with one notice, before it appends.
    struct Cas {
        const char* quoi;
        std::string liste, compte, avis;
    };
    const Cas cas[] = {
        {"des entrees au-dela du compte", liste_de(3000) + "274", "2000", "plus long que son compte"},
        {"un compte au-dela des entrees", liste_de(2000), "3000", "plus court que son compte"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Options o;
        o.liste = c.liste;
        o.compte = c.compte;
        bool intacts = false;
        o.quand = [](const std::string&, const std::string& s) { return s.find(entree_rang(1500)) != std::string::npos; };
        o.agir = [&](const std::string& d) {
            intacts = lire(d + "/liste2.txt") == c.liste && lire(d + "/NN2.txt") == c.compte;
        };
        o.suite = "=2500\n0\n0\n";
        Resultat r = lancer("2\n=1500\n", o);
        EXPECT_TRUE(intacts);
        EXPECT_EQ(r.statut, 1);
        EXPECT_NE(r.sortie.find(entree_rang(2500)), std::string::npos);
        EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
        EXPECT_NE(r.erreur.find(c.avis), std::string::npos) << r.erreur;
        EXPECT_EQ(fichiers_coherents(r), 2500);
    }
}

TEST(FichiersDAutrui, UneTeteARefaireNestRefaiteQueDansLeFichierDuDossier) {
    // A list with no entry, or whose second is not 3, has its head made
    // afresh: in the folder's own file only. Through a link, or in a file
    // with a second name elsewhere, it is refused, that file as it was.
    struct Cas {
        const char* quoi;
        std::string contenu;
        int nom;  // 0 the folder's own file, 1 a link, 2 a second name
    };
    const Cas cas[] = {
        {"des blancs, fichier du dossier", " \n ", 0},
        {"des blancs par un lien", " \n ", 1},
        {"2 puis 5 par un lien", "2 5 7 ", 1},
        {"2 puis 5 sous un second nom", "2 5 7 ", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const std::string d = dossier_temporaire();
        const std::string ailleurs = c.nom == 1 ? dossier_temporaire() + "/notes" : d + "/../" + "notes-" +
                                                                                       d.substr(d.rfind('/') + 1);
        const std::string cible = c.nom == 0 ? d + "/liste2.txt" : ailleurs;
        ecrire(cible, c.contenu);
        if (c.nom == 1) {
            ASSERT_EQ(symlink(cible.c_str(), (d + "/liste2.txt").c_str()), 0);
        } else if (c.nom == 2) {
            ASSERT_EQ(link(cible.c_str(), (d + "/liste2.txt").c_str()), 0);
        }
        ecrire(d + "/NN2.txt", "5");
        Options o;
        o.dossier = d;
        Resultat r = lancer("2\n=10\n0\n0\n", o);
        if (c.nom == 0) {
            EXPECT_EQ(r.statut, 1);
            EXPECT_NE(r.sortie.find(entree_rang(10)), std::string::npos);
            EXPECT_EQ(fichiers_coherents(r), 10);
        } else {
            EXPECT_EQ(r.statut, 2);
            EXPECT_EQ(compte(r.erreur, "Attention : "), 1) << r.erreur;
            EXPECT_NE(r.erreur.find("n'est pas une liste"), std::string::npos) << r.erreur;
            EXPECT_EQ(lire(cible), c.contenu);
            EXPECT_EQ(r.compte, "5");
            std::remove(ailleurs.c_str());
        }
    }
}
