// The POSIX calls the program repeats until done: whole writes and reads, and
// the wait for a child, each past the interruptions of signals.
#pragma once

#include <poll.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace premiers::systeme {

// f() again for as long as a signal interrupts it: its first result that is
// not -1 with errno EINTR.
template <class F>
auto repeter(F&& f) {
    for (;;) {
        auto r = f();
        if (!(r < 0 && errno == EINTR)) return r;
    }
}

// n bytes moved by calls of appel(fait), each for the bytes from fait on,
// resumed after a signal: the count moved, short at the first call that
// moved none (the end of the file, a refusal, an error; erreur then says
// whether it was an error).
template <class F>
std::size_t par_appels(std::size_t n, F&& appel, bool* erreur = nullptr) {
    std::size_t fait = 0;
    while (fait < n) {
        const ssize_t r = repeter([&] { return appel(fait); });
        if (r <= 0) {
            if (erreur) *erreur = r < 0;
            break;
        }
        fait += static_cast<std::size_t>(r);
    }
    return fait;
}

// Writes the n bytes at p, resumed after a signal; false when the descriptor
// refused them (the bytes before may have been written).
inline bool ecrire_tout(int fd, const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    return par_appels(n, [&](std::size_t f) { return ::write(fd, c + f, n - f); }) == n;
}

// Writes the n bytes at p to offset o, resumed after a signal: the count
// written, short when the descriptor refused the rest.
inline std::size_t ecrire_a(int fd, const void* p, std::size_t n, off_t o) {
    const char* c = static_cast<const char*>(p);
    return par_appels(n, [&](std::size_t f) { return ::pwrite(fd, c + f, n - f, o + static_cast<off_t>(f)); });
}

// Writes the n bytes at p to offset o, resumed after a signal; false when
// the descriptor refused them.
inline bool ecrire_tout_a(int fd, const void* p, std::size_t n, off_t o) { return ecrire_a(fd, p, n, o) == n; }

// Writes the n bytes at p, handing over between two attempts: after a write
// that a signal interrupted or cut short, entre() is called, and the writing
// stops when it returns false. The count written, short when the descriptor
// refused the rest or entre() stopped it.
template <class F>
std::size_t ecrire_entre(int fd, const void* p, std::size_t n, F&& entre) {
    const char* c = static_cast<const char*>(p);
    std::size_t fait = 0;
    while (fait < n) {
        ssize_t w = ::write(fd, c + fait, n - fait);
        if (w < 0 && errno != EINTR) break;
        if (w > 0) fait += static_cast<std::size_t>(w);
        if (fait < n && !entre()) break;
    }
    return fait;
}

// Reads up to n bytes from the current offset, resumed after a signal: the
// count read (short only at the end of the file, or on an error).
inline std::size_t lire_tout(int fd, void* p, std::size_t n) {
    char* c = static_cast<char*>(p);
    return par_appels(n, [&](std::size_t f) { return ::read(fd, c + f, n - f); });
}

// Reads up to n bytes at offset o, resumed after a signal: the count read,
// short at the end of the file or on an error.
inline std::size_t lire_tout_a(int fd, void* p, std::size_t n, off_t o) {
    char* c = static_cast<char*>(p);
    return par_appels(n, [&](std::size_t f) { return ::pread(fd, c + f, n - f, o + static_cast<off_t>(f)); });
}

// Reads up to n bytes at offset o, resumed after a signal: the count read
// (short only at the end of the file), -1 on an error.
inline ssize_t lire_a(int fd, void* p, std::size_t n, off_t o) {
    bool erreur = false;
    char* c = static_cast<char*>(p);
    const std::size_t lu =
        par_appels(n, [&](std::size_t f) { return ::pread(fd, c + f, n - f, o + static_cast<off_t>(f)); }, &erreur);
    return erreur ? -1 : static_cast<ssize_t>(lu);
}

// Waits for the end of the child pid, resumed after a signal: its status,
// or -1 when there is no such child.
inline int attendre_fin(pid_t pid) {
    int st = 0;
    for (;;) {
        if (::waitpid(pid, &st, 0) == pid) return st;
        if (errno != EINTR) return -1;
    }
}

// Whether the child pid has ended, its status then in st; never waits.
inline bool fini(pid_t pid, int& st) {
    for (;;) {
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno != EINTR) {
            st = -1;
            return true;
        }
    }
}

// Takes the exclusive lock of fd (flock), waiting for it as long as it
// takes; after each signal that interrupts the wait, entre_deux() runs (it
// may throw) before the wait goes on. False when the lock cannot be had.
template <class F>
inline bool verrouiller(int fd, F entre_deux) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
        entre_deux();
    }
    return true;
}

// Closes fd, whatever a signal does meanwhile (Linux frees it in any case).
inline void fermer(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace premiers::systeme
