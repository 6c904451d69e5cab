// FLINT loaded when a request first needs it, not at the program's start: the
// functions the program calls, each passed on to the library once it is loaded.
//
// Loading FLINT binds thousands of its symbols at once (it is built to bind
// them all at load), which is most of the program's start-up when it is
// linked as usual. Only the requests that factor, test or list need it; the
// menu and the listings of the table do not. Under a descriptor or an
// address-space limit it is loaded at the start all the same, before the
// program's own files take the descriptors and its table the address space,
// so that a later request finds it there as it would when linked.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <flint/flint.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/ulong_extras.h>
#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "bibliotheques.h"

namespace premiers {

namespace {

// The library's soname, as the linker would have recorded it.
constexpr const char* kBibliotheque = "libflint.so." PREMIERS_FLINT_SOVERSION;

void* poignee = nullptr;
// Set once the library is loaded; the load is made under the lock.
std::atomic<bool> chargee{false};
std::mutex verrou;

// A child process made while another thread loads the library would be
// left with the dynamic loader's own lock held, for ever: the fork waits
// for the load to end (then the child finds it loaded, or loads it itself).
void avant_fork() { verrou.lock(); }
void apres_fork() { verrou.unlock(); }
[[maybe_unused]] const int enregistre = ::pthread_atfork(avant_fork, apres_fork, apres_fork);

[[noreturn]] void introuvable(const char* quoi) {
    // As the dynamic loader does when a library linked at start is missing.
    const char* e = dlerror();
    std::string l = std::string("premiers : ") + quoi + " : " + (e ? e : kBibliotheque) + "\n";
    ssize_t r = ::write(2, l.data(), l.size());
    (void)r;
    _exit(127);
}

// The library's own function nom, the library loaded first when it is not yet.
void* fonction(const char* nom) {
    charger_flint();
    void* f = dlsym(poignee, nom);
    if (!f) introuvable(nom);
    return f;
}

}  // namespace

void charger_flint() {
    if (chargee.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> v(verrou);
    if (chargee.load(std::memory_order_relaxed)) return;
    poignee = dlopen(kBibliotheque, RTLD_NOW | RTLD_LOCAL);
    if (!poignee) introuvable("chargement de FLINT");
    chargee.store(true, std::memory_order_release);
}

void charger_flint_sous_limites() {
    struct rlimit d, as;
    bool peu = ::getrlimit(RLIMIT_NOFILE, &d) == 0 && d.rlim_cur < 256;
    bool borne = ::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
    if (peu || borne) charger_flint();
}

}  // namespace premiers

// Each function below stands for FLINT's own of the same name, looked up once.
#define PREMIERS_RELAIS(nom, ...)                                                               \
    static const auto relais = reinterpret_cast<decltype(&::nom)>(premiers::fonction(#nom)); \
    return relais(__VA_ARGS__)

extern "C" {

int premiers_flint_chargee(void) { return premiers::chargee.load(std::memory_order_acquire) ? 1 : 0; }

void _fmpz_clear_mpz(fmpz f) { PREMIERS_RELAIS(_fmpz_clear_mpz, f); }
// A thread that never used FLINT has nothing of it to free.
void flint_cleanup(void) {
    if (!premiers::chargee.load(std::memory_order_acquire)) return;
    PREMIERS_RELAIS(flint_cleanup);
}
void flint_free(void* p) { PREMIERS_RELAIS(flint_free, p); }
void flint_set_num_threads(int n) { PREMIERS_RELAIS(flint_set_num_threads, n); }
int fmpz_cmp(const fmpz_t f, const fmpz_t g) { PREMIERS_RELAIS(fmpz_cmp, f, g); }
int fmpz_cmp_ui(const fmpz_t f, ulong g) { PREMIERS_RELAIS(fmpz_cmp_ui, f, g); }
void fmpz_factor(fmpz_factor_t d, const fmpz_t n) { PREMIERS_RELAIS(fmpz_factor, d, n); }
void fmpz_factor_clear(fmpz_factor_t d) { PREMIERS_RELAIS(fmpz_factor_clear, d); }
int fmpz_factor_ecm(fmpz_t f, mp_limb_t courbes, mp_limb_t b1, mp_limb_t b2, flint_rand_t etat, const fmpz_t n) {
    PREMIERS_RELAIS(fmpz_factor_ecm, f, courbes, b1, b2, etat, n);
}
void fmpz_factor_init(fmpz_factor_t d) { PREMIERS_RELAIS(fmpz_factor_init, d); }
char* fmpz_get_str(char* s, int b, const fmpz_t f) { PREMIERS_RELAIS(fmpz_get_str, s, b, f); }
int fmpz_is_perfect_power(fmpz_t r, const fmpz_t f) { PREMIERS_RELAIS(fmpz_is_perfect_power, r, f); }
int fmpz_is_prime(const fmpz_t p) { PREMIERS_RELAIS(fmpz_is_prime, p); }
int fmpz_is_probabprime(const fmpz_t p) { PREMIERS_RELAIS(fmpz_is_probabprime, p); }
void fmpz_set_mpz(fmpz_t f, const mpz_t x) { PREMIERS_RELAIS(fmpz_set_mpz, f, x); }
int fmpz_set_str(fmpz_t f, const char* s, int b) { PREMIERS_RELAIS(fmpz_set_str, f, s, b); }
void n_factor(n_factor_t* f, ulong n, int prouve) { PREMIERS_RELAIS(n_factor, f, n, prouve); }
// A word's primality: GMP's Baillie-PSW test, a proof below 2^64, answers
// the first calls while FLINT is not loaded (a request that tests a few
// thousand words does not pay the load, some 2.5 ms); past them FLINT's
// test, about twice as quick.
int n_is_prime(ulong n) {
    static std::atomic<int> sans_flint{0};
    if (!premiers::chargee.load(std::memory_order_acquire) &&
        sans_flint.fetch_add(1, std::memory_order_relaxed) < 8192) {
        mpz_t z;
        mpz_init_set_ui(z, n);
        const int r = mpz_probab_prime_p(z, 1) > 0;
        mpz_clear(z);
        return r;
    }
    PREMIERS_RELAIS(n_is_prime, n);
}
ulong n_nextprime(ulong n, int prouve) { PREMIERS_RELAIS(n_nextprime, n, prouve); }
ulong n_sqrt(ulong a) { PREMIERS_RELAIS(n_sqrt, a); }

}  // extern "C"
