// Program start and the main loop: the menu, the choice read in mode 6, the
// features it calls, and the explanation screen of choice 5.
#include <cstring>

#include <new>
#include <string>

#include "edition.h"
#include "etat.h"
#include "moteur.h"
#include "progres.h"
#include "signaux.h"
#include "sortie.h"
#include "systeme.h"

namespace premiers {

void menu() {
    sortie << " \n   POUR MODIFIER LA TAILLE DU TEXTE ET DE LA FENETRE : [TOUCHE CTRL] + [MOLETTE DE LA SOURIS]. \n ";
    sortie << "\n___________________________________________________________________________________________________________\n";
    sortie << "***********************************************************************************************************\n";
    sortie << " \n  \t  *****  CALCUL DE NOMBRES PREMIERS  ***** : ";
    sortie << "\n \n \t Que voulez-vous faire ? : \n ";
    sortie << "\n \n \t \t [1] - Decomposer un nombre en facteurs premiers ? ";
    sortie << "\n \n \t \t [2] - Lister les nombres premiers avec leurs rangs ? ";
    sortie << "\n \n \t \t [3] - Afficher les nombres premiers compris entre deux bornes (sans leurs rangs) ? ";
    sortie << "\n \n \t \t [4] - Concatenation de nombres premiers ? ";
    sortie << "\n \n \t \t [5] - Afficher des explications ? ";
    sortie << "\n \n \t \t [0] - Fermer le programme ? ";
}

void explications() {
    sortie << " \n \n \t  NOMBRES PREMIERS : ";
    sortie << " \n \n \t  Ce programme utilise en lecture et ecriture les fichiers NN2.txt et liste2.txt qui doivent etre place dans le meme repertoire que lui. ";
    sortie << " \n \t  Liste.txt contient les nombres premiers jusqu'au cent cinquante millionieme ";
    sortie << " \n \t  Au dela de cette limite, les nombres sont calcules et memorises en memoire vive et le fichier liste.txt est complete ";
    sortie << " \n \t  En dessous de cette limite les nombres sont seulement charges en memoire depuis liste2.txt  vive pour un acces direct. ";
    sortie << " \n \n \t  La presente version permet de calculer des nombres premiers inferieurs a (2^63 - 1), soit environ 9 milliards de milliards. ";
    sortie << " \n \t  Quand un nombre premier sera affiche, il le sera apres son rang.";
    sortie << " \n \n \t  Si au debut un des deux fichiers ou les deux sont absents, le programme les initialise (vides). Il les remplira en cours d'utilisation.";
    sortie << " \n \t  En cas d'interruption d'un calcul en cours avec corruption des fichiers, il suffit d'en supprimer un et de recommencer. ";
    sortie << " \n  \n \t  Une option permet d'afficher rapidement tous les nombres premiers entre deux bornes, mais sans leurs rangs.";
    sortie << " \n  \t  Dans ce cas, pour afficher les rangs, il faut se servir de 'lister les nombres premiers'. ";
    sortie << " \n \n \t  Lancer 'lister les nombres premiers' pour voir les details du fonctionement. ";
    sortie << " \n \n \n \t  DECOMPOSITION EN FACTEURS PREMIERS : ";
    sortie << " \n  \n \t  En entree, un nombre N entier positif quelconque convient. ";
    sortie << " \n \t  Ces programmes utilisent la librairie NTL du C++. Cela permet de factoriser des nombres superieurs a (2^63 - 1). ";
    sortie << " \n \t  Neanmoins les facteurs premiers doivent etre inferieurs a (2^63 - 1). ";
    sortie << " \n \t  La decomposition est tres rapide si ces facteurs ne sont pas trop grands.";
    sortie << " \n \n \t  Les nombres premiers charges ou calcules a chaque etape restent en memoire vive tant qu'on ne ferme pas le programme. ";
    sortie << " \n \t  A la fermeture du programme, tous les nombres premiers utilises sont conserves dans le fichier liste2.txt, meme au dela du cent millionieme. ";
    sortie << " \n \n \n \t  NOMBRES PREMIERS JUMEAUX et GENERALISATION: ";
    sortie << " \n \n \t  On peut afficher parmi les nombres deja calcules, tous les couples de nombres jumeaux ou ceux ayant un ecart choisi.";
    sortie << " \n \n \n \t  CONCATENATION DE NOMBRES PREMIERS : ";
    sortie << " \n \n \t  Cette option permet de determiner si un nombre est la concatenation de nombres premiers et d'afficher toutes les possibilites.";
    sortie << " \n \t  Elle permet egalement de determiner tous les nombres de ce type entre 2 valeurs.";
    sortie << " \n \t  On peut aussi determiner uniquement les nombres premiers de ce type entre 2 bornes. \n \n";
    sortie << "\n\n\n";
}

// At a terminal, after Ctrl-C stopped a request: one line on standard error,
// what was stopped, after how long, where it stood and what is kept.
void dire_interruption(const std::string& arret) {
    static const char* const demandes[] = {"", "decomposition", "liste des nombres premiers", "liste entre deux bornes",
                                           "concatenation"};
    std::string quoi = choix >= 1 && choix <= 4 ? std::string(" (") + demandes[choix] + ")" : "";
    // A search between two bounds: what it had found so far.
    std::string trouves = choix == 4 && (choix0 == 2 || choix0 == 3) ? ", " + std::to_string(w2) + " nombres trouves" : "";
    std::string ligne = "Interruption" + quoi + " " + arret + trouves + " ; " + std::to_string(npmax) +
                        " nombres premiers gardes.\n";
    sortie.vider();
    systeme::ecrire_tout(2, ligne.data(), ligne.size());
}

void boucle() {
    relayer_signaux({reveiller_attente, terminer_run, fin_au_terminal});
    relayer_terminal({mode_du_programme, frappe_cachee, &taille_changee});
    installer_signaux();
    initialiser_fichiers();
    initialiser_table();
    progres_liste(kListe);
    choix = 10;
    while (choix != 0) {
        try {
            menu();
            std::strcpy(message, "\n \n \n \t Quel est votre choix ? : ");
            controle(6, message);
            choix = valeur2;
            if (choix == 2) premier();
            if (choix == 1) decomp();
            if (choix == 4) concat();
            if (choix == 3) liste();
            if (choix == 5) explications();
        } catch (const Abandon& x) {
            // The request stops here; what it brought into the table stays,
            // and the files are brought in line with it.
            std::string arret = x.interruption ? progres_interrompu() : "";
            terminer_run();
            np = npmax;
            Npremnp = Npremmax;
            if (x.interruption) sortie << "\n";
            if (!arret.empty()) dire_interruption(arret);
        } catch (const std::bad_alloc&) {
            // Memory ran out outside the table itself (a sieve's working
            // arrays, big numbers): the same way out as when the table is full.
            avis_memoire();
            terminer_run();
            np = npmax;
            Npremnp = Npremmax;
        }
        // Back from the feature, however it ended: the request typed last
        // has ended, its time said before the menu comes again.
        progres_fin_de_demande();
    }
    terminer(1);
}

}  // namespace premiers
