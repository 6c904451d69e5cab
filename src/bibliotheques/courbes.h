// GMP-ECM's elliptic curves for factors of 20 to 45 digits and beyond: the
// schedule of smoothness bounds by factor size, and what the curves excluded.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace premiers {

// One level of the schedule: with smoothness bound b1 (and GMP-ECM's default
// second stage), a factor of this many digits is found on average within this
// many curves. The figures are GMP-ECM's own for its default parametrization
// (its README; the figures of 35 digits and above agree with what `ecm -v`
// prints); the first level, for 15 digits, is the usual B1 = 2000.
struct Palier {
    int chiffres;
    double b1;
    unsigned long courbes;
};
inline constexpr Palier kPaliers[] = {
    {15, 2e3, 30},      {20, 11e3, 107},   {25, 5e4, 261},    {30, 25e4, 513},
    {35, 1e6, 1071},    {40, 3e6, 2753},   {45, 11e6, 5208},  {50, 43e6, 8704},
    {55, 11e7, 20479},  {60, 26e7, 47888}, {65, 85e7, 78923},
};
inline constexpr std::size_t kNiveaux = sizeof kPaliers / sizeof kPaliers[0];

// What the curves did on one number, in memory shared by the parent and the
// child process that runs them: the child counts each curve that ended
// without a factor, the parent keeps the counts once the child is gone,
// however it ended (a factor, the sieve, a signal).
struct Releve {
    std::atomic<unsigned long> faites[kNiveaux];
    std::atomic<unsigned long> tour;  // the runs on this number before: the curves of each run are new
    std::atomic<int> palier;          // digits of the level being searched, 0 before the curves
    std::atomic<bool> crible;         // the sieve has started beside the curves
    // The progress line's words while the child works, which the child
    // rewrites as the search goes (its last byte stays 0, so a look at it
    // always ends there).
    char attente[96];
};

// The block shared with the child that runs next, loaded with what the curves
// did on n earlier in this run of the program (parent side, before the child).
Releve& reprendre(const std::string& n);
// Keeps what the block says the curves did on n (parent side, the child
// gone). A factor of n has no factor the curves on n would have found, so
// what they did counts for each part of it too.
void retenir(const std::string& n);
// Parent side, while the child runs: the curves done at the level being
// searched against the level's expected count, and the time the rest of them
// should take at the pace measured since the level began, for example
// "120 / 513 courbes, niveau fini dans environ 40 s"; empty before the curves.
std::string courbes_en_cours();
void transmettre(const std::string& n, const std::string& partie);

// Curves on n, on every thread that calls chercher, level after level, each
// level's expected curves before the next one, the curves of the last level
// without end. Child side, on the block given by reprendre.
class Recherche {
public:
    // Curves up to a factor of jusqua digits (in the sense of the schedule:
    // the levels below in full, the level above in proportion).
    Recherche(const std::string& n, double jusqua);
    ~Recherche();
    Recherche(const Recherche&) = delete;
    Recherche& operator=(const Recherche&) = delete;
    // A factor of n other than 1 and n, or "" once the curves reached the
    // bound (at once when other threads got there first). With sans_fin the
    // bound is ignored: only a factor ends it.
    std::string chercher(bool sans_fin = false);
    // The sieve starts beside the curves (the progress line says so).
    void annoncer_crible();
    // The progress line's words, given whole (the number field sieve's
    // stages once the curves are done).
    void annoncer_mots(const std::string& mots);

private:
    struct Etat;
    Etat* e_;
};

}  // namespace premiers
