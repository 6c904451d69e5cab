// Files shared with other programs in the working folder: the folder's lock,
// file identity, and whole-file replacement under names unique to one writer.
#include "systeme.h"
#include "partage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace premiers {

int ouvrir_dossier() { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

Identite identite(int fd) {
    Identite a;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return a;
    a.dev = st.st_dev;
    a.ino = st.st_ino;
    a.taille = st.st_size;
    return a;
}

bool nomme_encore(const char* chemin, int fd) {
    struct stat a, b;
    if (fd < 0 || ::fstat(fd, &a) != 0 || ::stat(chemin, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ouvrir_sans_attente(const char* chemin, int flags, std::string& refus) {
    int fd = ::open(chemin, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refus = chemin;
        return -1;
    }
    return fd;
}

bool ecrire_tout(int fd, const std::string& contenu, std::int64_t off) {
    return systeme::ecrire_tout_a(fd, contenu.data(), contenu.size(), static_cast<off_t>(off));
}

namespace {
// A name beside chemin that this process alone uses: its pid (unique among
// the running processes of this machine), a counter, and the clock against
// processes of other machines sharing the folder. Created with O_EXCL, so a
// name already there is never opened: the next one is tried.
int creer_a_cote(const char* chemin, std::string& nom) {
    static std::atomic<unsigned> compteur{0};
    const auto t = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int essai = 0; essai < 100; ++essai) {
        char suffixe[80];
        std::snprintf(suffixe, sizeof suffixe, ".%ld.%u.%llx.tmp", static_cast<long>(::getpid()),
                      compteur.fetch_add(1, std::memory_order_relaxed), t & 0xFFFFFFull);
        nom = std::string(chemin) + suffixe;
        int fd = ::open(nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
}  // namespace

bool remplacer_fichier(const char* chemin, const std::string& contenu, bool sur_disque, std::string&) {
    std::string tmp;
    int fd = creer_a_cote(chemin, tmp);
    if (fd < 0) return false;
    bool ok = ecrire_tout(fd, contenu, 0) && (!sur_disque || ::fdatasync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), chemin) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

void nettoyer_a_cote(const char* chemin) {
    // chemin is "./name": the folder is the working one.
    const char* nom = std::strrchr(chemin, '/');
    nom = nom ? nom + 1 : chemin;
    const std::size_t n = std::strlen(nom);
    DIR* d = ::opendir(".");
    if (!d) return;
    while (struct dirent* e = ::readdir(d)) {
        const char* f = e->d_name;
        if (std::strncmp(f, nom, n) != 0 || f[n] != '.') continue;
        // name.pid.counter.clock.tmp
        char* fin;
        long pid = std::strtol(f + n + 1, &fin, 10);
        unsigned a;
        unsigned long long b;
        char reste[8];
        if (pid <= 0 || *fin != '.' || std::sscanf(fin, ".%u.%llx.%7s", &a, &b, reste) != 3 ||
            std::strcmp(reste, "tmp") != 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(d), f, 0);
    }
    ::closedir(d);
}

}  // namespace premiers
