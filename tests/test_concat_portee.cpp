// Concatenation requests beyond the table's reach, through the program: the
// splits and searches of the literal algorithm, the files untouched, one
// notice each; and requests within its reach exactly as the reference.
#include <gtest/gtest.h>

#include <NTL/ZZ.h>

#include <csignal>
#include <string>
#include <vector>

#include "commun.h"
#include "concatenation.h"

using namespace essai;

namespace {

const std::string kAvis =
    "Attention : morceaux hors de portee de la table dans la memoire et sur le disque disponibles : leur "
    "primalite est prouvee sans la table, qui n'est pas etendue pour cette demande.\n";

// Primality of a piece, written in decimal with its leading zeros, by NTL's
// own test: independent of the libraries the program uses.
bool premier(const std::string& piece) { return NTL::ProbPrime(NTL::conv<NTL::ZZ>(piece.c_str()), 40) != 0; }

std::vector<Split> splits_de(const std::string& n) { return coupes(n, premier); }

std::string texte(const NTL::ZZ& x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

NTL::ZZ dix_puissance(long e) { return NTL::power(NTL::conv<NTL::ZZ>(10), e); }

// The curves on the pieces above 150 bits run in the program's own process,
// where GMP-ECM 7.0.5 leaks a few of its numbers a curve (tests/
// assainisseurs.cpp), which the checked build would report at the exit: the
// runs that reach them go without the leak check.
const std::string kCourbesSansFuites = "ASAN_OPTIONS=detect_leaks=0";

}  // namespace

namespace {

// What a search over a..b keeps: the entries "N[w]  " of the numbers with at
// least voulu splits (only the primes among them with premiers_seuls), and
// their count.
std::pair<std::string, long long> gardes(const NTL::ZZ& a, const NTL::ZZ& b, std::size_t voulu,
                                         bool premiers_seuls) {
    std::string e;
    long long n = 0;
    for (NTL::ZZ x = a; x <= b; x += 1) {
        const std::string s = texte(x);
        const auto w = splits_de(s).size();
        if (w >= voulu && (!premiers_seuls || premier(s))) {
            ++n;
            e += s + "[" + std::to_string(w) + "]  ";
        }
    }
    return {e, n};
}

// One number's splits beyond reach: from the libraries, with one notice,
// the files as they were.
void par_les_bibliotheques(const Resultat& r, const std::string& n) {
    EXPECT_EQ(r.sortie, menu() + kConcat + kN + resultat(n, splits_de(n)) + kNouvelle + kConcat + menu());
    EXPECT_EQ(r.erreur, kAvis);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_EQ(r.statut, 1);
}

}  // namespace

TEST(HorsDePortee, SplitsDeNombresSansEtendreLesFichiers) {
    // 2^200 + 1 and the first 50 digits of e: pieces of 20 digits and more
    // that are prime, whose division would need primes past 10^10. Then a
    // number without a prime piece at its leading digit, whose own smallest
    // factor, of 15 digits, is beyond reach: only a search for it tells.
    // One notice for each request; the files stay as they were created.
    const std::vector<std::string> nombres = {texte(NTL::power2_ZZ(200) + 1),
                                              "27182818284590452353602874713526624977572470936999",
                                              "441456221624734364435806552151"};
    std::string entree = "4 1", attendu = menu() + kConcat;
    for (std::size_t q = 0; q < nombres.size(); ++q) {
        entree += " " + nombres[q] + (q + 1 < nombres.size() ? " 1" : " 0");
        attendu += kN + resultat(nombres[q], splits_de(nombres[q])) + kNouvelle;
    }
    attendu += kConcat + menu();
    auto r = lancer(entree + " 0 0");
    EXPECT_EQ(r.sortie, attendu);
    EXPECT_EQ(compte(r.sortie, " ( "), 52 + 3);
    EXPECT_EQ(r.erreur, kAvis + kAvis + kAvis);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_EQ(r.statut, 1);
}

TEST(HorsDePortee, RecherchesSansEtendreLesFichiers) {
    // 2 10^25 to 2 10^25 + 300, both choices, listed and counted: the numbers
    // themselves are tested, and the primes among them lie far beyond the
    // table's reach. Files held before are kept as they are.
    const NTL::ZZ a = 2 * dix_puissance(25), b = a + 300;
    const auto [e2, n2] = gardes(a, b, 1, false);
    const auto [e3, n3] = gardes(a, b, 2, true);
    ASSERT_GT(n3, 0);
    const std::string bas = texte(a), haut = texte(b);
    std::string entree = "4", attendu = menu() + kConcat;
    for (int choix : {2, 3})
        for (bool liste : {true, false}) {
            entree += " " + std::to_string(choix) + " " + bas + " " + haut + (liste ? " 0" : " 1");
            attendu += kBornes + kMode +
                       recherche(choix, bas, haut, liste, choix == 2 ? e2 : e3, choix == 2 ? n2 : n3) + kConcat;
        }
    Options o;
    o.liste = liste_de(100);
    o.compte = "100";
    auto r = lancer(entree + " 0 0", o);
    EXPECT_EQ(r.sortie, attendu + menu());
    EXPECT_EQ(r.erreur, kAvis + kAvis + kAvis + kAvis);
    EXPECT_EQ(r.liste, o.liste);
    EXPECT_EQ(r.compte, o.compte);
    EXPECT_EQ(r.statut, 1);
}

TEST(HorsDePortee, CtrlCPendantLesPreuves) {
    // The first 199 digits of pi: thousands of pieces, hundreds of proofs.
    // Ctrl-C while they run brings the main menu back; the program goes on.
    const std::string pi =
        "3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342117067982148"
        "086513282306647093844609550582231725359408128481117450284102701938521105559644622948954930381";
    ASSERT_EQ(pi.size(), 199u);
    // The program goes in steps, held still between them; the signal is sent
    // once it is past the question: it has used processor time since the
    // prompt (a program waiting for its answer uses none).
    Options o;
    o.signal = SIGINT;
    o.pas_a_pas = true;
    double a_l_invite = -1;
    o.quand = [&](const std::string&, const std::string& s) {
        if (s.size() < kN.size() || s.compare(s.size() - kN.size(), kN.size(), kN) != 0) return false;
        double t = temps_processeur();
        if (a_l_invite < 0) a_l_invite = t;
        return t - a_l_invite >= 0.05;
    };
    o.delai_max = 60;
    auto r = lancer("4 1 " + pi + " 0 0 0", o);
    EXPECT_EQ(r.sortie, menu() + kConcat + kN + "\n" + menu());
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_EQ(r.statut, 1);
}

TEST(DansLaPortee, CommeLaReference) {
    // Numbers far past the cheap bound of the reach whose every test still
    // ends within a few primes: each piece prime below 10^6 or with a factor
    // below 1000; then 10007 times a prime of 26 digits, none of its pieces
    // prime, which only a search for its smallest factor shows within reach.
    // The table's way, exactly as the literal algorithm: same output, same
    // files, no notice.
    const std::vector<std::string> nombres = {
        "200000000000000000000000000013", "2000000000000000000000000000000000000025",
        "200000000000000000000000000002000000000000000000000000000002", "450555447907839058205868292939"};
    std::string entree = "4 1";
    for (std::size_t q = 0; q < nombres.size(); ++q) entree += " " + nombres[q] + (q + 1 < nombres.size() ? " 1" : " 0");
    entree += " 2 " + nombres[0] + " " + nombres[0] + " 0 0 0";
    Options o;
    auto prog = lancer(entree, o);
    o.programme = REFERENCE_EXE;
    auto ref = lancer(entree, o);
    EXPECT_EQ(prog.sortie, ref.sortie);
    EXPECT_EQ(prog.liste, ref.liste);
    EXPECT_EQ(prog.compte, ref.compte);
    EXPECT_EQ(prog.erreur, "");
    EXPECT_EQ(prog.statut, ref.statut);
    EXPECT_EQ(prog.liste, liste_de(1230));  // up to 10007
    EXPECT_EQ(compte(prog.sortie, " ( "), 3);
}

TEST(DansLaPortee, UnPetitFacteurTrouveParLesCourbes) {
    // 6 10^50 + 187063973 = 1000003 times a prime of 45 digits, and every
    // other piece from its leading digit with a factor below 4096, none
    // prime: the division of the whole number ends at 1000003, which only
    // the elliptic curves find (it is above the primes divided first, the
    // number above the size PARI would factor). The table's way, as the
    // reference: files extended to 1000003, no notice.
    const std::string n = "600000000000000000000000000000000000000000187063973";
    const std::string entree = "4 1 " + n + " 0 0 0";
    Options o;
    o.environnement = {kCourbesSansFuites};
    auto prog = lancer(entree, o);
    o.programme = REFERENCE_EXE;
    auto ref = lancer(entree, o);
    EXPECT_EQ(prog.sortie, ref.sortie);
    EXPECT_EQ(prog.liste, ref.liste);
    EXPECT_EQ(prog.compte, ref.compte);
    EXPECT_EQ(prog.erreur, "");
    EXPECT_EQ(prog.statut, ref.statut);
    EXPECT_EQ(prog.compte, "78499");  // up to 1000003
}

TEST(HorsDePortee, UnMorceauSansFacteurAPorteeMalgreLesCourbes) {
    // 87 digits without a prime piece at their leading digit: the curves
    // find the factors of 7 and 8 digits of the pieces of 54 and 61 digits,
    // then nothing at most P in the piece of 68 digits, whose smallest
    // factor has 26: whatever they find there is checked against P and
    // refused. The libraries' way, one notice, the files as they were.
    const std::string n =
        "600000000000000000000000000001046353824234288526860673873697373312597243567603658489619";
    Options o;
    o.environnement = {kCourbesSansFuites};
    auto r = lancer("4 1 " + n + " 0 0 0", o);
    par_les_bibliotheques(r, n);
}

TEST(HorsDePortee, UnFacteurTrouveAuDelaDeLaPortee) {
    // With 400 MB of address space the table reaches some 7 * 10^8 (see
    // below). 6 10^50 + 887928645091 is 3000000019 times a prime of 42
    // digits, its other pieces from the leading digit with factors below
    // 4096: the curves find 3000000019 (the fifth of them), which is beyond
    // P and so settles nothing; the number is beyond reach. The libraries'
    // way, one notice, the files as they were.
    const std::string n = "600000000000000000000000000000000000000887928645091";
    Options o;
    o.limite_memoire = 400L << 20;
    o.environnement = {kCourbesSansFuites};
    auto r = lancer("4 1 " + n + " 0 0 0", o);
    par_les_bibliotheques(r, n);
}

TEST(HorsDePortee, SelonLaMemoire) {
    // With 400 MB of address space the table holds some 35 million primes
    // (up to about 7 * 10^8): a prime near 10^19 needs primes up to 3 * 10^9,
    // beyond it, and so does a search among numbers near 10^18, which goes
    // by chunks. Without the limit both would be divided as always.
    const std::string p = "10000000000000000051";
    ASSERT_TRUE(premier(p));
    const NTL::ZZ a = dix_puissance(18), b = a + 500;
    const auto [e2, n2] = gardes(a, b, 1, false);
    Options o;
    o.limite_memoire = 400L << 20;
    auto r = lancer("4 1 " + p + " 0 2 " + texte(a) + " " + texte(b) + " 0 0 0", o);
    EXPECT_EQ(r.sortie, menu() + kConcat + kN + resultat(p, splits_de(p)) + kNouvelle + kConcat + kBornes + kMode +
                            recherche(2, texte(a), texte(b), true, e2, n2) + kConcat + menu());
    EXPECT_EQ(r.erreur, kAvis + kAvis);
    EXPECT_EQ(r.liste, "2 3 ");
    EXPECT_EQ(r.compte, "2");
    EXPECT_EQ(r.statut, 1);
}

TEST(HorsDePortee, SelonLeDisque) {
    // On an 8 MB file system the list can hold some 800 000 primes more: a
    // prime near 10^19, whose division memory could hold, would need 150
    // million. Its splits come from the libraries, the files as they were.
    Tmpfs t(8 << 20);
    if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
    const std::string p = "10000000000000000051";
    Options o;
    o.dossier = t.dossier;
    auto r = lancer("4 1 " + p + " 0 0 0", o);
    par_les_bibliotheques(r, p);
}

TEST(HorsDePortee, LaPlaceSurLeDisqueMesureeCommeLeMoteur) {
    // On a 1 MB file system the list can take some 990 000 bytes, entries of
    // 7 or 8 bytes up to the primes near 10^6: 1157192881457, a prime, needs
    // the primes up to 1075757, the first above its root, rank 83971 (582252
    // bytes). Its splits bring them in, as its decomposition does; counted at
    // the length of the entries far beyond the disk's reach, the room would
    // have looked too small and the table too short.
    const std::string p = "1157192881457";
    ASSERT_TRUE(premier(p));
    const std::string attendue = liste_de(83971);
    ASSERT_EQ(attendue.substr(attendue.size() - 8), "1075757 ");
    struct Cas {
        const char* quoi;
        std::string reponses, sortie;
    };
    const Cas cas[] = {
        {"decomposition", "1 " + p + " 0 0", ""},
        {"coupes", "4 1 " + p + " 0 0 0", menu() + kConcat + kN + resultat(p, splits_de(p)) + kNouvelle + kConcat + menu()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Tmpfs t(1 << 20);
        if (t.dossier.empty()) GTEST_SKIP() << "pas de tmpfs ici";
        Options o;
        o.dossier = t.dossier;
        auto r = lancer(c.reponses, o);
        if (!c.sortie.empty()) {
            EXPECT_EQ(r.sortie, c.sortie);
        }
        EXPECT_EQ(r.erreur, "");
        EXPECT_EQ(r.liste, attendue);
        EXPECT_EQ(r.compte, "83971");
        EXPECT_EQ(r.statut, 1);
    }
}
