// Decomposition beyond the table's reach, driven through the program: the
// result line the division would write, the files left as they were, the
// notice, the boundary set by memory, and Ctrl-C during a long factorization.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "courbes.h"
#include "decomposition.h"

using namespace essai;
using NTL::ZZ;

namespace {

long compter(const std::string& s, const std::string& mot) {
    long n = 0;
    for (std::size_t q = s.find(mot); q != std::string::npos; q = s.find(mot, q + 1)) ++n;
    return n;
}

// A prime of d digits, from this test program's own seed.
ZZ premier_de(long d) { return essai::premier_de(d, 20261231); }

struct Produit {
    std::vector<std::pair<ZZ, long>> f;  // ascending primes with exponents
    ZZ n() const {
        ZZ x(1);
        for (const auto& [p, e] : f) x *= NTL::power(p, e);
        return x;
    }
    // The line the division writes for this N.
    std::string ligne() const {
        std::string s = dec(n());
        if (f.size() == 1 && f[0].second == 1) return s + "  est un nombre premier. ";
        s += " =  ";
        for (std::size_t q = 0; q < f.size(); ++q) {
            s += "(" + dec(f[q].first) + ")";
            if (f[q].second != 1) s += "^" + std::to_string(f[q].second);
            if (q + 1 != f.size()) s += " X ";
        }
        return s;
    }
};

Produit produit(std::vector<std::pair<ZZ, long>> f) {
    std::sort(f.begin(), f.end());
    return {f};
}

// Beyond 100 digits, where only the number field sieve would end for sure,
// the runs here go without it (PREMIERS_CADO_NFS naming no script), as on a
// machine where it is not installed, and get this notice.
const std::string kSansCado = "PREMIERS_CADO_NFS=/nonexistent/cado-nfs.py";
const std::string kAvisSansCado =
    "Attention : au-dela de 100 chiffres seul le crible algebrique (CADO-NFS) conclut a coup sur, et il n'est pas "
    "installe : les courbes elliptiques cherchent un facteur sans fin assuree.\n";

}  // namespace

TEST(HorsTable, LaLigneDeLaDivisionSansEtendreLaTable) {
    // Every N needs primes far beyond what any memory holds: 10^11 and more.
    ZZ p64 = NTL::NextPrime(NTL::power(ZZ(2), 64) + 1);
    std::vector<Produit> cas = {
        produit({{ZZ(999999999961), 1}, {ZZ(999999999989), 1}}),
        produit({{premier_de(12), 1}, {premier_de(12), 1}}),
        produit({{premier_de(20), 1}, {premier_de(20), 1}}),
        produit({{premier_de(25), 1}, {premier_de(25), 1}}),
        produit({{premier_de(30), 1}}),
        produit({{p64, 2}}),
        produit({{premier_de(15), 1}, {premier_de(35), 1}}),
        produit({{ZZ(2), 7}, {ZZ(3), 5}, {premier_de(25), 1}, {premier_de(40), 1}}),
        // Several factors above 2^63, each written whole.
        produit({{ZZ(3), 1}, {premier_de(20), 2}, {premier_de(22), 1}}),
        // 131 to 150 bits: PARI's sieve at once in the child, the curves
        // beside it for a factor of 8 or 13 digits (past the trial division).
        produit({{premier_de(21), 1}, {premier_de(21), 1}}),
        produit({{premier_de(13), 1}, {premier_de(32), 1}}),
        produit({{premier_de(8), 1}, {premier_de(34), 1}}),
    };
    std::vector<std::string> ns, lignes;
    for (const auto& c : cas) {
        ns.push_back(dec(c.n()));
        lignes.push_back(c.ligne());
    }
    // A table of 1000 primes on file: it stays as it is.
    Options o;
    o.liste = liste_de(1000);
    o.compte = "1000";
    auto r = lancer(reponses(ns), o);
    EXPECT_EQ(r.sortie, attendu(lignes));
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(compter(r.erreur, "Attention : "), static_cast<long>(cas.size())) << r.erreur;
    EXPECT_EQ(compter(r.erreur, "\n"), static_cast<long>(cas.size()));
    EXPECT_EQ(r.liste, liste_de(1000));
    EXPECT_EQ(r.compte, "1000");
}

TEST(HorsTable, LaMemoireFixeLaFrontiere) {
    // With 200 MB of address space the table holds about 12 million primes.
    // The square of the prime of rank 4 million is divided as always: the
    // table and both files reach that prime, and nothing is written on
    // standard error. The square of a prime near 8 * 10^8 (rank above 41
    // million) would need 330 MB: the line comes from the factorization.
    if (kFilsVerifies) GTEST_SKIP() << "limite d'espace d'adresses impossible sous ThreadSanitizer";
    const long rang = 4000000;
    const auto& p = premiers_jusqua(67867967);
    ASSERT_EQ(static_cast<long>(p.size()), rang);
    ZZ q1(p.back()), q2 = NTL::NextPrime(ZZ(800000000));
    Produit n1 = produit({{q1, 2}}), n2 = produit({{q2, 2}}), n3 = produit({{ZZ(p[999]), 1}, {q2, 1}});
    Options o;
    o.limite_memoire = 200L << 20;
    auto a = lancer(reponses({dec(n1.n())}), o);
    EXPECT_EQ(a.sortie, attendu({n1.ligne()}));
    EXPECT_EQ(a.erreur, "");
    EXPECT_EQ(a.compte, std::to_string(rang));
    EXPECT_EQ(a.liste, liste_de(rang));
    // The same without a limit: byte for byte.
    auto libre = lancer(reponses({dec(n1.n())}));
    EXPECT_EQ(libre.sortie, a.sortie);
    EXPECT_EQ(libre.liste, a.liste);
    EXPECT_EQ(libre.compte, a.compte);

    // Past the limit, with the 4 million primes already on file: they stay
    // as they are. q2 alone would be found prime at the first prime above
    // its square root (about 28300, rank 3000 or so): p[999] * q2 is
    // divided as always, since the division stops there.
    Options b = o;
    b.dossier = a.dossier;
    auto s = lancer(reponses({dec(n2.n()), dec(n3.n())}), b);
    EXPECT_EQ(s.sortie, attendu({n2.ligne(), n3.ligne()}));
    EXPECT_EQ(compter(s.erreur, "Attention : "), 1) << s.erreur;
    EXPECT_EQ(s.compte, std::to_string(rang));
    EXPECT_EQ(s.liste, a.liste);
}

TEST(HorsTable, LaFrontiereAuPlusPres) {
    // The square of the prime of rank r takes the table to rank r exactly.
    // Under a limit of 160 MB of address space the ranks are searched for
    // the last one divided as always and the first one left to the library,
    // until they are within a hundredth of each other: on the one side the
    // output, the table and both files are those of the division, with
    // nothing on standard error (in particular no request abandoned for
    // memory), on the other the same line with the files untouched and the
    // notice.
    if (kFilsVerifies) GTEST_SKIP() << "limite d'espace d'adresses impossible sous ThreadSanitizer";
    Options o;
    // Under the sanitizers, whose program lists primes slowly, a frontier
    // of fewer ranks.
    o.limite_memoire = (kAssaini ? 120L : 160L) << 20;
    auto essai = [&](long r, const Options& opt) {
        SCOPED_TRACE(r);
        long borne = 1000;
        while (static_cast<long>(premiers_jusqua(borne).size()) < r) borne *= 2;
        Produit n = produit({{ZZ(premiers_jusqua(borne)[r - 1]), 2}});
        auto x = lancer(reponses({dec(n.n())}), opt);
        EXPECT_EQ(x.sortie, attendu({n.ligne()}));
        EXPECT_EQ(x.statut, 1);
        if (x.erreur.empty()) {
            EXPECT_EQ(x.compte, std::to_string(r));
            EXPECT_TRUE(x.liste == liste_de(r));
            return true;
        }
        EXPECT_EQ(compter(x.erreur, "Attention : "), 1) << x.erreur;
        EXPECT_EQ(x.erreur.find("insuffisante"), std::string::npos) << x.erreur;
        EXPECT_EQ(x.compte, "2");
        EXPECT_EQ(x.liste, "2 3 ");
        return false;
    };
    long bas = 250000, haut = 2 * bas;
    ASSERT_TRUE(essai(bas, o));
    while (essai(haut, o)) {
        bas = haut;
        haut *= 2;
        ASSERT_LT(haut, 40000000L) << "no limit found";
    }
    while (haut - bas > haut / 100) {
        long milieu = bas + (haut - bas) / 2;
        if (essai(milieu, o)) bas = milieu;
        else haut = milieu;
    }

    // The last rank divided, on a machine so loaded that the division takes
    // more than a second: here the program stopped for a while in its midst.
    // A checkpoint then runs on a thread of its own during the division, and
    // the room promised still holds it, whatever the stack the system gives
    // a thread by default (64 MB here, as ulimit -s may set it).
    Options lent = o;
    lent.limite_pile = 64L << 20;
    bool gele = false;
    lent.quand = [](const std::string& d, const std::string&) {
        std::error_code ec;
        auto t = std::filesystem::file_size(d + "/liste2.txt", ec);
        return !ec && t >= (1u << 20);
    };
    lent.agir = [&gele](const std::string&) {
        gele = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    };
    lent.geler_pendant_agir = true;
    EXPECT_TRUE(essai(bas, lent));
    EXPECT_TRUE(gele);
}

TEST(HorsTable, CtrlCPendantUneFactorisationSansIssue) {
    // The product of two primes of 60 digits: no library ends it in
    // reasonable time. Ctrl-C brings the menu back, and the 0 that follows
    // ends the program with status 1; SIGTERM ends it with the files in
    // agreement.
    std::string n = dec(premier_de(60) * premier_de(60));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Options o;
        o.environnement = {kSansCado};
        o.signal = sig;
        // Sent once the prompt is out and the program is factoring: its
        // child searches, or it has used processor time since the prompt (a
        // program waiting for its answer uses none).
        o.quand = [vu = -1.0](const std::string&, const std::string& s) mutable {
            if (s.find(kN) == std::string::npos) return false;
            double t = temps_processeur();
            if (vu < 0) vu = t;
            return a_un_enfant() || t - vu >= 0.05;
        };
        o.delai_max = 60;
        auto r = lancer("1 " + n + " 0", o);
        if (sig == SIGINT) {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + menu());
            EXPECT_EQ(r.statut, 1);
        } else {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN);
            EXPECT_EQ(r.statut, 128 + SIGTERM);
        }
        // The notice, unless the signal came before the search.
        EXPECT_TRUE(r.erreur == "" || r.erreur == kAvisSansCado) << r.erreur;
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_EQ(r.compte, "2");
    }
}

TEST(Courbes, UnFacteurQueSeulesLesCourbesTrouvent) {
    // Beyond 100 digits nothing but the curves runs: every line here comes
    // from them. A factor found splits the number in two, each part proven
    // or searched again (the second case takes two factors out in turn; the
    // third has small factors too, taken out before the child).
    std::vector<Produit> cas = {
        produit({{premier_de(16), 1}, {premier_de(110), 1}}),
        produit({{premier_de(15), 1}, {premier_de(17), 1}, {premier_de(100), 1}}),
        produit({{ZZ(3), 2}, {ZZ(65537), 1}, {premier_de(16), 1}, {premier_de(105), 1}}),
    };
    std::vector<std::string> ns, lignes;
    for (const auto& c : cas) {
        ns.push_back(dec(c.n()));
        lignes.push_back(c.ligne());
    }
    Options o;
    o.environnement = {kSansCado};
    auto r = lancer(reponses(ns), o);
    EXPECT_EQ(r.sortie, attendu(lignes));
    EXPECT_EQ(r.statut, 1);
    // One notice of the table for each number, and before the curves the
    // one of the missing sieve for each part of more than 100 digits they
    // search (one or two for each number, as the factors come out).
    EXPECT_EQ(compter(r.erreur, "Attention : la division par la table"), static_cast<long>(cas.size())) << r.erreur;
    long sans = compter(r.erreur, kAvisSansCado);
    EXPECT_GE(sans, static_cast<long>(cas.size())) << r.erreur;
    EXPECT_EQ(compter(r.erreur, "\n"), static_cast<long>(cas.size()) + sans) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Courbes, LeCribleFinitCeQueLesCourbesNeTrouventPas) {
    // Two primes of 26 and 27 digits: the curves stop at factors of about 16
    // digits for a number of 53 and find nothing, the sieve ends it. The
    // same number asked again in the run gets the same line without a new
    // search.
    Produit p = produit({{premier_de(26), 1}, {premier_de(27), 1}});
    auto r = lancer(reponses({dec(p.n()), dec(p.n())}));
    EXPECT_EQ(r.sortie, attendu({p.ligne(), p.ligne()}));
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(compter(r.erreur, "Attention : "), 2) << r.erreur;
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
}

TEST(Courbes, CtrlCPendantLesCourbes) {
    // A factor of 45 digits in 155: the curves search on. Ctrl-C brings the
    // menu back within a second, the child and its folder gone; SIGTERM
    // ends the program the same way.
    std::string n = dec(premier_de(45) * premier_de(110));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        std::string tmp = dossier_temporaire();
        Options o;
        o.environnement = {"TMPDIR=" + tmp, kSansCado};
        o.signal = sig;
        bool dossier_vu = false;
        // The child works in a folder of its own under TMPDIR: once it is
        // there, the curves run.
        o.quand = [&](const std::string&, const std::string& s) {
            if (s.find(kN) == std::string::npos) return false;
            std::error_code ec;
            dossier_vu = !std::filesystem::is_empty(tmp, ec);
            return dossier_vu;
        };
        o.delai_max = 60;
        auto r = lancer("1 " + n + " 0", o);
        EXPECT_TRUE(dossier_vu);
        if (sig == SIGINT) {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN + "\n" + menu());
            EXPECT_EQ(r.statut, 1);
        } else {
            EXPECT_EQ(r.sortie, menu() + kBandeau + kN);
            EXPECT_EQ(r.statut, 128 + SIGTERM);
        }
        // Out before the child started.
        EXPECT_EQ(r.erreur, kAvisSansCado);
        EXPECT_EQ(r.liste, "2 3 ");
        EXPECT_EQ(r.compte, "2");
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_empty(tmp, ec)) << tmp;
    }
}

TEST(Courbes, CeQueLesCourbesOntFaitNestPasRefait) {
    // What the curves did on a number is kept for the rest of the run: a
    // later search resumes after it, and a factor of the number inherits it.
    // Two primes of 40 digits: no curve of these levels finds either.
    std::string n = dec(premier_de(40) * premier_de(41));
    using premiers::kPaliers;
    premiers::Releve& r = premiers::reprendre(n);
    {
        premiers::Recherche c(n, 15);
        EXPECT_EQ(c.chercher(), "");
    }
    EXPECT_EQ(r.faites[0], kPaliers[0].courbes);
    EXPECT_EQ(r.faites[1], 0u);
    EXPECT_EQ(r.palier, 15);
    premiers::retenir(n);

    // Again up to 15 digits: nothing is left to do.
    premiers::Releve& s = premiers::reprendre(n);
    EXPECT_EQ(s.faites[0], kPaliers[0].courbes);
    EXPECT_EQ(s.tour, 1u);
    EXPECT_EQ(s.palier, 0);
    {
        premiers::Recherche c(n, 15);
        EXPECT_EQ(c.chercher(), "");
    }
    EXPECT_EQ(s.palier, 0);  // no curve run
    // Up to 16 digits: a fifth of the next level only.
    {
        premiers::Recherche c(n, 16);
        EXPECT_EQ(c.chercher(), "");
    }
    unsigned long cinquieme = (kPaliers[1].courbes + 4) / 5;
    EXPECT_EQ(s.faites[0], kPaliers[0].courbes);
    EXPECT_EQ(s.faites[1], cinquieme);
    premiers::retenir(n);

    // A part of n starts where n was.
    std::string partie = dec(premier_de(40) * premier_de(40));
    premiers::transmettre(n, partie);
    premiers::Releve& t = premiers::reprendre(partie);
    EXPECT_EQ(t.faites[0], kPaliers[0].courbes);
    EXPECT_EQ(t.faites[1], cinquieme);
    EXPECT_EQ(t.tour, 0u);
    premiers::retenir(partie);
}

TEST(Courbes, LeTempsRestantSeMesureDansLAttenteEnCours) {
    // The time the level should still take is measured from where its curves
    // stood when this wait began: the same number factored again later in the
    // run does not count its pace from the first wait.
    // A name of its own at each run of the test: what the curves did is kept
    // for the rest of the process.
    static int fois = 0;
    const std::string n = "courbes comptees deux fois " + std::to_string(++fois);
    const auto& p = premiers::kPaliers[2];
    premiers::Releve& r = premiers::reprendre(n);
    r.palier = p.chiffres;
    EXPECT_EQ(premiers::courbes_en_cours(), "0 / " + std::to_string(p.courbes) + " courbes");
    // The pace is given once two seconds are measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    r.faites[2] = 10;
    EXPECT_NE(premiers::courbes_en_cours().find(", niveau fini dans environ "), std::string::npos);
    premiers::retenir(n);

    premiers::Releve& s = premiers::reprendre(n);
    EXPECT_EQ(s.faites[2], 10u);
    s.palier = p.chiffres;
    s.faites[2] = 12;
    EXPECT_EQ(premiers::courbes_en_cours(), "12 / " + std::to_string(p.courbes) + " courbes");
    premiers::retenir(n);
}
