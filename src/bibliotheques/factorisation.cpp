// Complete factorization and proven primality by the libraries; the long
// searches and proofs run in a child process, so that a signal stops them.
#include "factorisation.h"

#include <sys/resource.h>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include <gmp.h>
#include <primesieve.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "avis.h"
#include "bibliotheques.h"
#include "courbes.h"
#include "crible.h"
#include "lanceur.h"
#include "nfs.h"
#include "progres.h"
#include "tableau.h"

namespace premiers {

using NTL::ZZ;

namespace {

// Threads a child may start, each with its stack.
int fils_enfant() { return static_cast<int>(fils_ideaux(coeurs(), 32ull << 20)); }

std::string coder(const Decomposition& d) {
    std::string t;
    for (const auto& [p, e] : d) t += p + " " + std::to_string(e) + "\n";
    return t + ".\n";
}

bool decoder(const std::string& t, Decomposition& d) {
    std::istringstream in(t);
    d.clear();
    std::string p;
    long e;
    while (in >> p) {
        if (p == ".") return true;
        if (!(in >> e)) return false;
        d.emplace_back(p, e);
    }
    return false;
}

// The calling thread gives way to the others of the process, and to the
// machine's other work: on a loaded machine the way expected to win keeps
// its pace.
void ceder() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5); }

// The first factor found by the curves ends the child with n split in two
// (or as a square): the parent proves each part and factors again the one
// that is not prime.
void publier_facteur(const std::string& n, const std::string& f) {
    if (f.empty()) return;
    ZZ a = nombre(f), b = nombre(n) / a;
    if (a > b) std::swap(a, b);
    publier(a == b ? coder({{texte(a), 2}}) : coder({{texte(a), 1}, {texte(b), 1}}));
}

// Beyond this many digits no sieve here would end within hours: the curves
// alone have a chance, on every core, for as long as it takes.
constexpr long kCribleMax = 100;

// The curves' depth before the number field sieve: 4/13 of the digits, less
// up to 3 digits where the sieve takes minutes. A level of the schedule costs
// some 8 to 10 times the one below, and pays while the chance of a factor of
// its size (about 5/t for t digits) times the sieve's time exceeds its cost.
// Measured on 7 cores at 100 digits, the curves to 4/13 (15 % of the level of
// 35 digits) took 79 s against some 8 min for the sieve, to 27.8 digits (the
// levels of up to 25 digits and half that of 30) 26 s; at 90 digits 18 s
// against 4 s (25 digits).
// The levels of up to 25 digits always run whole; from 120 digits, where the
// sieve takes hours, the depth is the full 4/13.
double profondeur_nfs(long chiffres) {
    double plein = static_cast<double>(chiffres) * 4 / 13;
    double retrait = 3 * std::clamp((120.0 - static_cast<double>(chiffres)) / 20, 0.0, 1.0);
    return std::min(plein, std::max(25.0, plein - retrait));
}

// Above 172 bits: first GMP-ECM's curves on every core, the schedule's levels
// in turn, as far as the size of n makes them pay. As the best factoring
// programs do, the curves go to factors of 4/13 of the digits of n (30
// digits for a number of 100): their cost is then a small part of the
// sieve's (measured on 15 cores: a tenth of a second against two seconds at
// 60 digits, a second against two minutes at 80), while a factor of that
// size would come out of them far sooner than out of the sieve. Then, as
// below 172 bits, the sieve on most cores, the curves going on to the next
// levels on a quarter of them, PARI on the main thread giving way to the
// others. Beyond kCribleMax digits the curves never stop.
// From seuil_nfs() digits on, where CADO-NFS is installed, its number field
// sieve takes over from the curves on every thread instead (at any size),
// after curves to profondeur_nfs; should it fail, the ways above go on as
// without it.
void course_courbes(const std::string& n) {
    // A power: its root, which the curves would not see sooner than its
    // factors.
    std::string racine;
    if (long k = flint_puissance(n, racine); k > 1) publier(coder({{racine, k}}));
    long chiffres = static_cast<long>(n.size());
    // The number field sieve, where the parent gave it n, writes its output
    // and log in the child's folder.
    std::string cado = dans_dossier() ? nfs_programme(n) : "";
    // Refused for want of room or memory, it leaves the curves their
    // bounded search alone.
    const bool refus = nfs_refuse(n);
    bool crible = !cado.empty() || chiffres <= kCribleMax || refus;
    Recherche r(n, !cado.empty() ? profondeur_nfs(chiffres)
                   : crible      ? static_cast<double>(chiffres) * 4 / 13
                                 : std::numeric_limits<double>::infinity());
    int c = fils_enfant();
    {
        Fils t;
        t.lancer(static_cast<std::size_t>(c - 1), [&] { publier_facteur(n, r.chercher(!crible)); });
        publier_facteur(n, r.chercher(!crible));
    }
    // The sieve's turn: its expected time, or why it does not run.
    if (!cado.empty() || refus) nfs_annoncer();
    if (!cado.empty()) {
        std::vector<std::string> fs;
        r.annoncer_mots("crible algebrique");
        if (nfs_factoriser(cado, n, c, fs, [&r](const std::string& m) { r.annoncer_mots(m); })) {
            std::map<std::string, long> m;
            for (const auto& f : fs) ++m[f];
            publier(coder(Decomposition(m.begin(), m.end())));
        }
        if (chiffres > kCribleMax) {
            // Only the curves are left.
            Fils t;
            t.lancer(static_cast<std::size_t>(c - 1), [&] { publier_facteur(n, r.chercher(true)); });
            publier_facteur(n, r.chercher(true));
            _exit(1);
        }
    }
    if (refus && chiffres > kCribleMax) _exit(1);
    r.annoncer_crible();
    // Where the parent draws the progress line, it reads FLINT's relations.
    if (progres_interne::actif && dans_dossier()) crible_flint(NTL::NumBits(nombre(n)));
    int aides = c - 1;
    int courbes = aides >= 3 ? std::max(1, aides / 4) : 0;
    int cribleurs = std::max(1, aides - courbes);
    // Without a folder of its own the child cannot hold FLINT's relations.
    const bool sieve = dans_dossier();
    Fils t;
    for (int q = 0; q < aides && q <= courbes; ++q)
        if (!t.lancer([&, q] {
                if (q > 0) {
                    publier_facteur(n, r.chercher(true));  // only a factor ends it
                    return;
                }
                Decomposition d;
                if (sieve && flint_factoriser(n, cribleurs, d)) publier(coder(d));
            }))
            break;  // the ways already started go on, PARI's on this thread
    if (t.nombre() > 0) ceder();
    // What PARI's rho and first curves would look for, the curves have
    // looked for.
    Decomposition d;
    if (pari_cribler(n, d)) publier(coder(d));
    t.joindre();
    _exit(1);
}

// Up to this size (39 digits) PARI alone ends within 15 ms on one core: the
// number is factored in the program's own process, no child needed.
constexpr long kBitsSeul = 130;

// In the child, several ways at once, the first to finish giving the result,
// chosen by size from measures against each other:
// - up to 150 bits (45 digits), PARI's quadratic sieve at once, which ends
//   within a tenth of a second, sooner than FLINT's, whose setup alone takes
//   longer; GMP-ECM's curves on the other cores for a factor of up to 14
//   digits, which they find in milliseconds where the sieve takes its whole
//   time. PARI's own rho and first curves, left out, took a third of its
//   time at 40 digits (a product of two primes of 20: 19 ms against 28 on
//   one core); below 130 bits no child is started;
// - up to 172 bits (52 digits), PARI's quadratic sieve at once, as the way
//   expected to win, and on the other cores GMP-ECM's curves up to factors
//   of 4/13 of the digits (a small factor of a large number, which no sieve
//   finds sooner: some milliseconds), then FLINT's sieve, giving way to
//   PARI, with the later curves on a quarter of them. PARI's own rho and
//   first curves, which the curves here do better on the other cores, are
//   left out: a fifth of its time at these sizes;
// - above, GMP-ECM's curves first, then FLINT's sieve on most cores, its
//   threads paying at this size (the product of two primes of 30 digits in
//   well under PARI's time), and PARI on the main thread, giving way to the
//   others (course_courbes, which ends the child). A prime, which comes
//   here only when the parent's proof failed, goes to the sieve and PARI.
// Above 150 bits the curves never give way: on a loaded machine they would
// hardly run, and they are the quickest way to a factor of up to 20 digits.
void course_factorisation(const std::string& n) {
    pari_agrandir(std::min<std::uint64_t>(2ull << 30, memoire_libre() / 2));
    long bits = NTL::NumBits(nombre(n));
    // Where the parent draws the progress line, PARI's sieve tells it how
    // far it is.
    if (progres_interne::actif) pari_suivre_crible();
    int aides = bits <= kBitsSeul ? 0 : fils_enfant() - 1;
    // A prime comes here only when the parent's own factorization failed:
    // the curves would find nothing.
    bool compose = !flint_probable(n);
    if ((bits > 172 || static_cast<long>(n.size()) >= seuil_nfs()) && compose) course_courbes(n);
    bool ecm = aides >= 1 && compose;
    int courbes = ecm && aides >= 3 ? std::max(1, aides / 4) : 0;
    int crible = std::max(1, aides - courbes);
    Recherche r(n, static_cast<double>(n.size()) * 4 / 13);
    // Without a folder of its own the child cannot hold FLINT's relations;
    // up to 150 bits FLINT's sieve would not end first.
    const bool sieve = dans_dossier() && bits > 150;
    Fils t;
    for (int q = 0; q < aides; ++q)
        if (!t.lancer([&r, n, q, ecm, courbes, crible, sieve, bits] {
                // Up to 150 bits PARI's sieve, expected to win, ends within
                // a tenth of a second: on a loaded machine the curves give
                // way to it.
                if (bits <= 150) ceder();
                if (ecm) publier_facteur(n, r.chercher());
                if (q == 0 && sieve) {
                    r.annoncer_crible();
                    if (progres_interne::actif) crible_flint(NTL::NumBits(nombre(n)));
                    ceder();  // the sieve's threads too, started here
                    Decomposition d;
                    if (flint_factoriser(n, crible, d)) publier(coder(d));
                } else if (ecm && q <= courbes) {
                    publier_facteur(n, r.chercher(true));  // only a factor ends it
                }
            }))
            break;  // the ways already started go on, PARI's on this thread
    // PARI's rho and first curves only where no curves run beside it.
    Decomposition d;
    if (ecm && t.nombre() > 0 ? pari_cribler(n, d) : pari_factoriser(n, d)) publier(coder(d));
    t.joindre();
    _exit(1);
}

// Up to this size PARI's factorization ends within about half a second on
// one core (163 bits: a third of a second): where no child can be had, it
// runs here, deaf to signals for that long at most.
constexpr long kBitsIci = 170;

// The factorizations the child found in this run of the program, kept so
// that a number asked again is not searched again: a few hundred bytes each,
// forgotten all at once past kConnues.
std::map<std::string, Decomposition>& connues() {
    static std::map<std::string, Decomposition> m;
    return m;
}
constexpr std::size_t kConnues = 1000;

// FLINT's sieve writes its relations to a file in the child's folder: some
// megabytes at 60 digits, hundreds at 100. Under a file-size limit below this
// the child gets no folder, and so no sieve of FLINT's: PARI's, which needs
// no file, and the curves give the factors.
constexpr std::uint64_t kRelationsMax = 1ull << 30;

// The words of the wait: the share of the sieve that is ahead, where one
// reports it, then the curves' count.
std::string en_cours() {
    std::string c = crible_en_cours(), e = courbes_en_cours();
    if (c.empty()) return e;
    return e.empty() ? c : c + ", " + e;
}

bool relations_possibles() {
    struct rlimit rl;
    return ::getrlimit(RLIMIT_FSIZE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= kRelationsMax;
}

// What stopped the last child that could not factor, for the notice.
int signal_d_echec = 0;
// What the number field sieve lacked, when that refused the request.
std::string manque_nfs;

bool factoriser_en_enfant(const std::string& n, Decomposition& d) {
    if (auto it = connues().find(n); it != connues().end()) {
        d = it->second;
        return true;
    }
    std::string t;
    bool lance = false;
    // What the curves did on n earlier in this run (a request stopped by
    // Ctrl-C, say) is not done again; what they do now is kept, whatever
    // ends the child. The progress line reads the level they are at from
    // the block the child writes it in.
    Releve& r = reprendre(n);
    // The number field sieve's checks come before the child, their notices
    // from the child when the sieve's turn comes.
    const VoieNfs nfs = nfs_preparer(n, static_cast<long>(n.size()) > kCribleMax);
    if (nfs == VoieNfs::refusee) manque_nfs = nfs_empechement();
    if (static_cast<long>(n.size()) > kCribleMax && chemin_cado().empty())
        avis("au-dela de 100 chiffres seul le crible algebrique (CADO-NFS) conclut a coup sur, et il n'est pas "
             "installe : les courbes elliptiques cherchent un facteur sans fin assuree.");
    // Only FLINT's sieve (above 150 bits) and the number field sieve write
    // in the child's folder: below, none is made (a tenth of a millisecond
    // to a millisecond, the temporary folder's leftovers looked through).
    const bool ecrit = NTL::NumBits(nombre(n)) > 150 || static_cast<long>(n.size()) >= seuil_nfs();
    bool dossier = ecrit && relations_possibles();
    bool fait = false;
    {
        // The wait's words on the line for its time, and nothing of the
        // sieve kept after it (the relations file left open would hold its
        // disk space once the child's folder is gone), however it ends.
        progres_details(en_cours);
        struct FinDeLAttente {
            ~FinDeLAttente() {
                progres_details(nullptr);
                crible_reprendre();
            }
        } fin_de_l_attente;
        crible_reprendre();
        // Its own process group: the number field sieve's processes die with it.
        fait = en_enfant([&] { course_factorisation(n); }, t, r.attente, dossier, &lance, 0, true) && decoder(t, d);
        if (!fait && lance && dossier && signal_du_dernier_enfant() == SIGXFSZ) {
            // The relations outgrew the file-size limit after all: the other
            // ways, without a folder.
            crible_reprendre();
            fait = en_enfant([&] { course_factorisation(n); }, t, r.attente, false, &lance, 0, true) && decoder(t, d);
        }
    }
    // Ended of itself: the number field sieve's kept work is done with (a
    // Ctrl-C, which leaves by the exception, keeps it for the next request).
    nfs_conclure(n);
    retenir(n);
    if (!fait && lance) signal_d_echec = signal_du_dernier_enfant();
    if (!fait) {
        if (lance || NTL::NumBits(nombre(n)) > kBitsIci) return false;
        return pari_factoriser(n, d);
    }
    for (const auto& x : d) transmettre(n, x.first);
    if (connues().size() >= kConnues) connues().clear();
    connues()[n] = d;
    return true;
}

// Merges the proven factors into ascending order, equal primes together.
void ranger(Facteurs& f) {
    std::sort(f.begin(), f.end(), [](const Facteur& a, const Facteur& b) { return a.p < b.p; });
    Facteurs g;
    for (auto& x : f) {
        if (!g.empty() && g.back().p == x.p) g.back().e += x.e;
        else g.push_back(x);
    }
    f = std::move(g);
}

// Every factor of d proven prime, those that are not factored again in a
// child; depth bounds the rounds should a library keep giving a composite
// (each round takes a factor off, so the number's bits bound it too).
bool prouver(const Decomposition& d, Facteurs& f, int profondeur) {
    for (const auto& [s, e] : d) {
        ZZ p = nombre(s);
        if (p < 2 || e < 1) return false;
        if (premier_prouve(p)) {
            f.push_back({p, e});
            continue;
        }
        Decomposition sous;
        if (profondeur == 0 || !factoriser_en_enfant(s, sous)) return false;
        if (sous.size() == 1 && sous[0].second == 1) return false;  // no progress
        for (auto& x : sous) x.second *= e;
        if (!prouver(sous, f, profondeur - 1)) return false;
    }
    return true;
}

}  // namespace

namespace {

// Above this size (90 digits) PARI's proof runs in a child, where a signal
// stops it, on the cores memory allows: from there its threads pay for the
// child's start (121 digits: 60 ms for a whole concatenation request against
// 130 ms on one core, 15 cores; 200 digits: 1 s on one core).
constexpr long kBitsPreuveEnfant = 300;
// PARI's threads short of memory may wait for one another forever: past this
// delay (some ten times the longest proof's time on one core) the child is
// killed, and the proof made again by a child on one thread.
constexpr double kDelaiPreuve = 10;

int preuve_en_enfant(const std::string& s) {
    // On the threads memory allows, then, should that child fail or not end
    // in time, on one; here where no child can be had.
    std::vector<unsigned> essais;
    if (unsigned fils = fils_ideaux(coeurs(), 64ull << 20); fils > 1) essais.push_back(fils);
    essais.push_back(1);
    for (unsigned f : essais) {
        std::string t;
        bool lance = false;
        auto preuve = [&s, f] {
            int r = pari_premier(s, f);
            publier(r == 1 ? "1" : r == 0 ? "0" : "-");
        };
        if (en_enfant(preuve, t, "preuve", false, &lance, f > 1 ? kDelaiPreuve : 0) && (t == "1" || t == "0"))
            return t == "1";
        if (!lance) break;
    }
    return pari_premier(s);
}

}  // namespace

bool premier_prouve(const ZZ& n) {
    if (n < 2) return false;
    std::string s = texte(n);
    // FLINT's proof is the quicker up to 35 digits (a few tenths of a
    // millisecond against PARI's milliseconds), PARI's above (a third of
    // FLINT's time at 50 digits and more). From 2^64 (below, FLINT's is a
    // test of the program's own, with no load) to 80 bits, where PARI is
    // started and FLINT is not loaded yet, PARI's proof by n - 1 (a tenth
    // of a millisecond, a millisecond or so at worst) spares FLINT's load
    // (2 to 3 ms).
    const long bits = NTL::NumBits(n);
    if (bits > 64 && bits <= 80 && pari_demarre() && !premiers_flint_chargee()) {
        if (int r = pari_premier(s, 1, true); r >= 0) return r == 1;
    }
    bool petit = bits <= 116;
    int r = petit ? flint_premier(s) : bits > kBitsPreuveEnfant ? preuve_en_enfant(s) : pari_premier(s);
    if (r < 0) r = petit ? pari_premier(s) : flint_premier(s);
    if (r < 0) throw std::bad_alloc();  // both libraries short of memory
    return r == 1;
}

std::string raison_d_echec() {
    if (!manque_nfs.empty()) return manque_nfs;
    const int s = signal_d_echec;
    if (s == 0) return "memoire, processus";
    const char* nom = ::sigabbrev_np(s);
    std::string t = "processus de calcul arrete par le signal " + (nom ? "SIG" + std::string(nom) : std::to_string(s));
    if (s == SIGXFSZ) t += ", taille des fichiers limitee";
    else if (s == SIGKILL) t += ", tue par un autre programme ou faute de memoire";
    else if (s == SIGSEGV || s == SIGBUS || s == SIGABRT) t += ", faute d'une bibliotheque";
    return t;
}

bool factoriser(const ZZ& n, Facteurs& f) {
    f.clear();
    signal_d_echec = 0;
    manque_nfs.clear();
    if (n < 1) return false;
    if (n == 1) return true;
    std::string s = texte(n);
    Decomposition d;
    std::string racine;
    long k = 0;
    if (flint_probable(s)) {
        // A prime, nearly surely: the proof below settles it, and PARI,
        // whose start alone takes milliseconds, is not needed.
        d = {{s, 1}};
    } else if ((k = flint_puissance(s, racine)) > 1) {
        // A perfect power: the factorization of its root.
        if (!factoriser(nombre(racine), f)) return false;
        for (auto& x : f) x.e *= k;
        return true;
    } else {
        // Up to kBitsSeul PARI ends within 15 ms: no child is needed.
        // Beyond, the small factors are taken out here and the rest, when
        // it is not prime, goes to the child.
        bool petit = NTL::NumBits(n) <= kBitsSeul && static_cast<long>(s.size()) < seuil_nfs();
        if (!pari_factoriser(s, d, petit ? 0 : 1u << 16) && !factoriser_en_enfant(s, d)) return false;
    }
    if (!prouver(d, f, static_cast<int>(NTL::NumBits(n)))) return false;
    ranger(f);
    ZZ produit(1);
    for (const auto& x : f) produit *= NTL::power(x.p, x.e);
    return produit == n;
}

// ---------------------------------------------------------------------------
// The smallest prime factor up to a bound: trial division by the primes up
// to it, in blocks shared among threads, against the complete factorization.

namespace {

// The smallest prime of [a, b] dividing x, or 0.
std::uint64_t diviser_bloc(const mpz_t x, std::uint64_t a, std::uint64_t b) {
    primesieve::iterator it(a, b);
    std::uint64_t p = it.next_prime();
    while (p <= b) {
        std::uint64_t q = it.next_prime();
        // Two primes below 2^32 at once: one remainder of the big number by
        // their product answers for both.
        if (q <= b && q < (1ull << 32)) {
            std::uint64_t r = mpz_fdiv_ui(x, p * q);
            if (r % p == 0) return p;
            if (r % q == 0) return q;
            p = it.next_prime();
        } else {
            if (mpz_fdiv_ui(x, p) == 0) return p;
            p = q;
        }
    }
    return 0;
}

void course_plus_petit(const std::string& n, std::uint64_t borne) {
    mpz_t x;
    mpz_init_set_str(x, n.c_str(), 10);
    int c = fils_enfant();
    std::uint64_t taille = std::max<std::uint64_t>(1u << 22, borne / (64ull * static_cast<unsigned>(c)) + 1);
    std::uint64_t nb = borne / taille + 1;
    // Block k covers [k * taille, (k + 1) * taille - 1]; trouve[k] is -1
    // while it is not done, then its smallest dividing prime or 0.
    std::vector<std::atomic<std::int64_t>> trouve(nb);
    for (auto& t : trouve) t = -1;
    std::atomic<std::uint64_t> suivant{0};
    std::mutex m;
    auto conclure = [&] {
        std::lock_guard<std::mutex> g(m);
        for (std::uint64_t k = 0; k < nb; ++k) {
            std::int64_t t = trouve[k];
            if (t < 0) return;
            if (t > 0) publier("f " + std::to_string(t) + "\n.\n");
        }
        publier("f 0\n.\n");
    };
    auto diviseur = [&] {
        for (;;) {
            std::uint64_t k = suivant++;
            if (k >= nb) return;
            std::uint64_t a = k * taille, b = std::min(borne, (k + 1) * taille - 1);
            trouve[k] = static_cast<std::int64_t>(diviser_bloc(x, std::max<std::uint64_t>(a, 2), b));
            conclure();
        }
    };
    // One core for PARI's factorization, the others for the division.
    Fils fils;
    if (fils.lancer(static_cast<std::size_t>(std::max(2, c) - 1), diviseur) == 0) diviseur();
    Decomposition d;
    if (pari_factoriser(n, d) && !d.empty()) {
        ZZ p = nombre(d[0].first);
        for (const auto& f : d) p = std::min(p, nombre(f.first));
        // PARI's factors are pseudoprimes; a composite one would only give
        // a bound, so the smallest is trusted only when proven.
        if (pari_premier(texte(p)) == 1)
            publier("f " + (p <= NTL::conv<ZZ>(static_cast<unsigned long>(borne)) ? texte(p) : "0") + "\n.\n");
    }
    fils.joindre();
    _exit(1);
}

}  // namespace

ZZ plus_petit_facteur(const ZZ& n, std::int64_t borne) {
    if (NTL::NumBits(n) <= 64) {
        std::uint64_t p = flint_plus_petit_facteur(NTL::conv<unsigned long>(n));
        return static_cast<std::int64_t>(p) <= borne ? NTL::conv<ZZ>(static_cast<unsigned long>(p)) : ZZ(0);
    }
    std::string s = texte(n);
    Decomposition d;
    // The primes below 2^16 by PARI's trial division, here.
    if (pari_factoriser(s, d, 1u << 16) && !d.empty()) {
        ZZ p = nombre(d[0].first);
        if (p < (1 << 16)) return p <= borne ? p : ZZ(0);
    }
    if (borne < (1 << 16)) return ZZ(0);
    std::string t;
    if (!en_enfant([&] { course_plus_petit(s, static_cast<std::uint64_t>(borne)); }, t, "factorisation"))
        return ZZ(-1);
    std::istringstream in(t);
    std::string f, v, fin;
    if (!(in >> f >> v >> fin) || f != "f" || fin != ".") return ZZ(-1);
    return nombre(v);
}

}  // namespace premiers
