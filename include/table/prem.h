// The way the primality test takes for the request under way: by the table as
// always, or by the libraries, the table untouched, from verdicts given ahead.
#pragma once

#include <NTL/ZZ.h>

namespace premiers {

enum class Voie {
    // A test alone: it decides for itself whether the table can reach its
    // number, and is proven without the table where it cannot.
    par_test,
    // The request's tests were all found to end within memory: each one
    // divides by the table, bringing in every prime it needs.
    par_table,
    // Some test of the request could not end within memory: every verdict
    // comes from the libraries, and neither the table nor the files change.
    sans_table,
};

// The way of the tests for as long as it lives; then the way before, and
// the verdicts given for the request forgotten.
class VoieDesTests {
public:
    explicit VoieDesTests(Voie v);
    ~VoieDesTests();
    VoieDesTests(const VoieDesTests&) = delete;
    VoieDesTests& operator=(const VoieDesTests&) = delete;

private:
    Voie avant_;
};

Voie voie_des_tests();

// A proven verdict on x, which a test in the library way reads instead of
// working it out again.
void retenir_verdict(const NTL::ZZ& x, bool premier);
// Whether a verdict on x is held (then in premier).
bool verdict_retenu(const NTL::ZZ& x, bool& premier);
// How many verdicts are held; forgetting them all.
std::size_t verdicts_retenus();
void oublier_verdicts();

}  // namespace premiers
