// Linked into the program and the tests of the checked build only (address
// and undefined-behaviour sanitizers): the leaks reported that are not ours,
// and the address-space limit of a test run, set once the sanitizer holds its
// shadow memory.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {

// Memory refused is an allocation that fails, as without the sanitizer: the
// program meets it as a null pointer or std::bad_alloc, and carries on.
const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// GMP-ECM 7.0.5: ecm() fills the curve of the parameters (four numbers each
// time) and ecm_clear() frees the curve without them; a few hundred bytes a
// curve, which the program spends in a child that ends with its search. The
// tests run the curves in their own process. GMP keeps no frame pointers, so
// that the stack of a leak ends at its allocator: in the tests' processes,
// the leaks of GMP's numbers are not told from those of GMP-ECM and are not
// reported (the program's runs report them).
const char* __lsan_default_suppressions() {
#ifdef ASSAINIS_ESSAIS
    return "leak:ell_curve_set_z\nleak:__gmp_default_allocate\nleak:__gmp_default_reallocate\n";
#else
    return "leak:ell_curve_set_z\n";
#endif
}

}  // extern "C"

// The sanitizer's operator new ends the process where the memory is refused;
// the standard one throws std::bad_alloc, which the program catches. These
// take the sanitizer's non-throwing forms, so that its checks of the pairs
// new/delete and new[]/delete[] hold, and throw as the standard ones do.
namespace {

template <class F>
void* ou_lancer(F essai) {
    for (;;) {
        if (void* p = essai()) return p;
        std::new_handler h = std::get_new_handler();
        if (h == nullptr) throw std::bad_alloc();
        h();
    }
}

}  // namespace

void* operator new(std::size_t n) {
    return ou_lancer([n] { return ::operator new(n, std::nothrow); });
}
void* operator new[](std::size_t n) {
    return ou_lancer([n] { return ::operator new[](n, std::nothrow); });
}
void* operator new(std::size_t n, std::align_val_t a) {
    return ou_lancer([n, a] { return ::operator new(n, a, std::nothrow); });
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return ou_lancer([n, a] { return ::operator new[](n, a, std::nothrow); });
}

namespace {

// The sanitizer reserves terabytes of address space before anything else
// runs, so that a limit set before the program starts (ulimit -v) stops it
// there. The tests' driver passes the limit in PREMIERS_ESSAI_LIMITE_AS
// instead, applied here, before the program's own initialisation: that many
// bytes above what is mapped now, less the program's files (its code and
// libraries) and its stack, which the limit covers in a run without the
// sanitizer too.
__attribute__((constructor(101))) void limiter_espace() {
    const char* v = std::getenv("PREMIERS_ESSAI_LIMITE_AS");
    if (v == nullptr) return;
    long long octets = std::atoll(v);
    unsetenv("PREMIERS_ESSAI_LIMITE_AS");
    std::FILE* f = std::fopen("/proc/self/maps", "re");
    if (f == nullptr) return;
    unsigned long long total = 0, fichiers = 0;
    char ligne[4096];
    while (std::fgets(ligne, sizeof ligne, f)) {
        unsigned long long debut = 0, fin = 0;
        if (std::sscanf(ligne, "%llx-%llx", &debut, &fin) != 2) continue;
        total += fin - debut;
        const char* nom = std::strchr(ligne, '/');
        if (nom != nullptr || std::strstr(ligne, "[stack]") != nullptr) fichiers += fin - debut;
    }
    std::fclose(f);
    unsigned long long limite = total - fichiers + static_cast<unsigned long long>(octets > 0 ? octets : 0);
    struct rlimit rl{static_cast<rlim_t>(limite), static_cast<rlim_t>(limite)};
    setrlimit(RLIMIT_AS, &rl);
}

}  // namespace
