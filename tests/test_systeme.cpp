// The POSIX loops of systeme.h: calls repeated past EINTR, whole reads and
// writes short at the end of a file or at a refusal, writes handed over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "commun.h"
#include "systeme.h"

using namespace essai;
using namespace premiers;

TEST(Systeme, UnAppelRepeteTantQuUnSignalLInterrompt) {
    int appels = 0;
    auto r = systeme::repeter([&]() -> int {
        ++appels;
        if (appels < 3) {
            errno = EINTR;
            return -1;
        }
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_EQ(appels, 3);
    // Another error is the result, at once.
    appels = 0;
    r = systeme::repeter([&]() -> int {
        ++appels;
        errno = EBADF;
        return -1;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(appels, 1);
}

TEST(Systeme, LecturesCourtesALaFinEtAuxErreurs) {
    const std::string f = dossier_temporaire() + "/f";
    ecrire(f, "0123456789");
    int fd = ::open(f.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char b[32];
    EXPECT_EQ(systeme::lire_tout_a(fd, b, sizeof b, 4), 6u);
    EXPECT_EQ(std::string(b, 6), "456789");
    EXPECT_EQ(systeme::lire_a(fd, b, sizeof b, 8), 2);
    EXPECT_EQ(systeme::lire_a(fd, b, sizeof b, 20), 0);
    EXPECT_EQ(systeme::lire_tout(fd, b, 3), 3u);
    EXPECT_EQ(std::string(b, 3), "012");
    EXPECT_EQ(systeme::ecrire_a(fd, "ab", 2, 10), 2u);
    EXPECT_TRUE(systeme::ecrire_tout_a(fd, "cd", 2, 12));
    EXPECT_EQ(systeme::lire_tout_a(fd, b, sizeof b, 0), 14u);
    EXPECT_EQ(std::string(b, 14), "0123456789abcd");
    ::close(fd);
    // A descriptor that is not open: -1 for lire_a, nothing read or written
    // for the others.
    EXPECT_EQ(systeme::lire_a(fd, b, sizeof b, 0), -1);
    EXPECT_EQ(systeme::lire_tout_a(fd, b, sizeof b, 0), 0u);
    EXPECT_EQ(systeme::ecrire_a(fd, b, 4, 0), 0u);
    EXPECT_FALSE(systeme::ecrire_tout(fd, b, 4));
}

TEST(Systeme, UneEcritureCoupeeCourtePasseLaMain) {
    // A pipe that nobody reads takes a few pages, then refuses: entre() is
    // called after the write cut short, and stops the writing when it says so.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
    const int capacite = ::fcntl(p[1], F_GETPIPE_SZ);
    ASSERT_GT(capacite, 0);
    std::vector<char> d(static_cast<std::size_t>(capacite) * 2, 'x');
    int entre = 0;
    std::size_t fait = systeme::ecrire_entre(p[1], d.data(), d.size(), [&] {
        ++entre;
        return false;
    });
    EXPECT_EQ(fait, static_cast<std::size_t>(capacite));
    EXPECT_EQ(entre, 1);
    // Full, the pipe refuses at once (EAGAIN): no hand-over, nothing written.
    entre = 0;
    fait = systeme::ecrire_entre(p[1], d.data(), d.size(), [&] {
        ++entre;
        return true;
    });
    EXPECT_EQ(fait, 0u);
    EXPECT_EQ(entre, 0);
    ::close(p[0]);
    ::close(p[1]);
}
