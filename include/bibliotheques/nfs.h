// The number field sieve of CADO-NFS, a program of its own run by the
// factoring child for the numbers past the reach of the quadratic sieves.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace premiers {

// Where the install builds CADO-NFS (outils/cado-nfs.sh), keyed by its commit.
inline constexpr const char* kCadoInstalle = "/opt/premiers/cado-nfs-9bb8fc07/bin/cado-nfs.py";

// The path of cado-nfs.py: the one PREMIERS_CADO_NFS names (the script, or a
// folder holding it or its bin/), and when that variable is set it alone
// decides; else the install's; else the first on the PATH. Empty when there
// is none: the number field sieve is not installed.
std::string chemin_cado();

// The size in digits from which the number field sieve takes over from the
// quadratic sieves once the curves found nothing (measured on this machine);
// PREMIERS_NFS_CHIFFRES, a number of digits, sets another.
long seuil_nfs();

// The time the number field sieve is expected to take on a number of this
// many digits here, on this many threads, in seconds (from measures on
// this machine).
double nfs_duree_attendue(long chiffres, unsigned fils);

// In the program's own process, before the factoring child for n starts:
// whether the number field sieve is to take n once the curves found
// nothing (its size, CADO-NFS found, room on the temporary folder's disk
// and memory for what that size needs), the notice the child is then to
// give (what the sieve lacks, or its expected time when that is long), and
// the folder where its work is kept across requests: that of n taken up
// again, another number's dropped. seul_recours: beyond the curves no other
// way would end n; refused, such a number gets only the curves' bounded
// search, whose failure ends the request (nfs_empechement tells why).
enum class VoieNfs { sans, avec, refusee };
VoieNfs nfs_preparer(const std::string& n, bool seul_recours);
// Once the child for n has ended of itself: its kept work dropped.
void nfs_conclure(const std::string& n);
// What kept the sieve from the last number refused, for the request's
// notice ("" when none was).
std::string nfs_empechement();
// In the factoring child: the path of cado-nfs.py when the parent's
// preparation gave n to the number field sieve, else empty.
std::string nfs_programme(const std::string& n);
// In the factoring child: whether the parent's preparation refused n the
// sieve for want of room or memory.
bool nfs_refuse(const std::string& n);
// In the factoring child, once the curves found nothing: the notice the
// preparation left for the sieve's turn, if any.
void nfs_annoncer();

// In the factoring child (started with its own group and folder): cado-nfs.py
// on the composite n on this many threads, its work folder the one the
// parent keeps for n (where the work of an earlier, stopped run is taken up
// again), else one in the child's.
// The factors it printed, whose product is n, not yet proven prime. False
// when it failed. annonce receives the progress line's words as its stages
// go (the stage, its share of the relations, the time CADO expects left).
bool nfs_factoriser(const std::string& cado, const std::string& n, int fils, std::vector<std::string>& facteurs,
                    const std::function<void(const std::string&)>& annonce);

// CADO-NFS's log read line by line for the progress line: the stage under
// way, the share of the relations the sieving has, the end it expects.
class SuiviNfs {
public:
    // One line of the log (its colours left in or not).
    void lire(std::string ligne);
    // The progress line's words, the time left counted from maintenant
    // (seconds since the epoch).
    std::string mots(long maintenant) const;

private:
    const char* etape_ = nullptr;
    double part_ = -1;  // percent of the relations wanted, while sieving
    long fin_ = 0;      // the expected end, 0 when unknown
};

}  // namespace premiers
