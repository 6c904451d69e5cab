#!/usr/bin/env bash
# The number field sieve: the program on balanced numbers (the product of two
# primes of half the digits each, from gp's nextprime with a fixed seed)
# against cado-nfs.py alone on the same cores, runs alternated (the order
# turning from one number to the next), medians per size and the median of
# the ratios program / other.
#
#   CHIFFRES="85 90" NOMBRES=3 bash bench/cado.sh
#   taskset -c 6-12 env VERROU=/tmp/banc.lock bash bench/cado.sh
#   CROISEMENT=1 CHIFFRES="80 83 86" bash bench/cado.sh
#   GP=1 GP_MAX=1800 CHIFFRES="60 70 80" NOMBRES=1 bash bench/cado.sh
#
# With CROISEMENT=1 the program forced to the number field sieve
# (PREMIERS_NFS_CHIFFRES=1) is set against itself with the quadratic sieves
# (the crossover past the size): where the ratio passes 1 is where the number
# field sieve starts to pay. With GP=1 the program as it chooses is set
# against gp's factor (one thread; stopped after GP_MAX seconds, its time then
# a lower bound, marked ">").
# Both sides use every core the script may run on; the core count and the
# load are printed first and with each run. With VERROU, each run holds that
# lock (flock) while it lasts, so that others may run between two of them.
# During each run bench/cado_releve.sh samples the run's folder every second:
# its peak size (disk), the peak summed RSS of the processes naming it (CADO's,
# rss) and, on the program's side, when the first of them started (the
# curves' time before the number field sieve, cado@).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${PREMIERS:-$racine/build/premiers}")"
cado="${CADO:-/opt/premiers/cado-nfs-9bb8fc07/bin/cado-nfs.py}"
chiffres="${CHIFFRES:-85 90 95 100}"
nombres="${NOMBRES:-3}"
coeurs=$(nproc)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
charge() { cut -d' ' -f1-3 /proc/loadavg; }
echo "cores: $coeurs ($(taskset -pc $$ | sed 's/.*: //')); load: $(charge)"

mediane() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Runs the command under the lock if one is given, the folder $1 sampled
# meanwhile; the sample's line left in $tmp/releve. The folder reaches the
# command through the environment: a process naming it is counted as CADO's.
mesure() {
    local d="$1" r
    shift
    bash "$racine/bench/cado_releve.sh" "$d" "$tmp/releve" &
    r=$!
    if [[ -n "${VERROU:-}" ]]; then flock "$VERROU" "$@"; else "$@"; fi
    kill -TERM "$r" && wait "$r" || true
}

# Seconds of one run of the program on n, in a fresh folder (its temporary
# folders there too); its result line checked. $2: the crossover to set.
programme() {
    local d="$tmp/p" t0 t1
    rm -rf "$d" && mkdir -p "$d"
    t0=$(date +%s.%N)
    D="$d" N="$1" S="$2" E="$exe" mesure "$d" \
        bash -c 'cd "$D" && printf "1 %s 0 0" "$N" | TMPDIR="$D" PREMIERS_NFS_CHIFFRES="$S" "$E" >sortie 2>/dev/null' || true
    t1=$(date +%s.%N)
    grep -q "$1 =  (" "$d/sortie" || { echo "no decomposition of $1" >&2; exit 1; }
    echo "$t1 - $t0" | bc -l
}

# Seconds of cado-nfs.py alone on n, its work folder fresh.
seul() {
    local d="$tmp/c" t0 t1
    rm -rf "$d" && mkdir -p "$d"
    t0=$(date +%s.%N)
    D="$d" N="$1" mesure "$d" bash -c '"$0" "$N" -t "$1" --workdir "$D/w" >"$D/sortie" 2>/dev/null' "$cado" "$coeurs" || true
    t1=$(date +%s.%N)
    # Its clients, daemons, may outlive it for minutes, waiting for a server
    # gone: they would count in the next run's figures.
    grep -lsFf <(echo "$d/w/client") /proc/[0-9]*/cmdline | cut -d/ -f3 | xargs -r kill 2>/dev/null || true
    [[ $(tail -n 1 "$d/sortie" | wc -w) -ge 2 ]] || { echo "cado-nfs.py gave no factors of $1" >&2; exit 1; }
    echo "$t1 - $t0" | bc -l
}

# Seconds of gp's factor on n (at most GP_MAX), its answer checked when it
# ended. The stack's new bound on a line of its own: a change of it drops
# the rest of its line.
pari() {
    local d="$tmp/g" t0 t1 max="${GP_MAX:-3600}"
    rm -rf "$d" && mkdir -p "$d"
    t0=$(date +%s.%N)
    D="$d" N="$1" mesure "$d" bash -c 'printf "default(parisizemax, 2^31)\nprint(matsize(factor(%s))[1])\n" "$N" |
        timeout "$0" gp -q -f >"$D/sortie" 2>/dev/null' "$max" || true
    t1=$(date +%s.%N)
    if [[ $(cat "$d/sortie") == 2 ]]; then echo "$t1 - $t0" | bc -l; else echo ">$max"; fi
}

for c in $chiffres; do
    a=(); b=(); r=()
    # Drawn again until the product has c digits, not c - 1.
    mapfile -t ns < <(echo "setrand($c); for (i = 1, $nombres, until (logint(p * q, 10) == $c - 1, \
        p = nextprime(10^($c\2 - 1) + random(9 * 10^($c\2 - 1))); \
        q = nextprime(10^($c - $c\2 - 1) + random(9 * 10^($c - $c\2 - 1)))); print(p * q))" | gp -q -f)
    # DEBUT=k starts at the k-th number (from 0), the order of the runs
    # unchanged, to add numbers to an earlier run.
    for ((i = ${DEBUT:-0}; i < ${#ns[@]}; ++i)); do
        n=${ns[i]}
        # The program as it chooses, or forced to the number field sieve
        # against its quadratic sieves.
        seuil=""
        [[ -z "${CROISEMENT:-}" ]] || seuil=1
        autre() {
            if [[ -n "${CROISEMENT:-}" ]]; then programme "$n" 1000
            elif [[ -n "${GP:-}" ]]; then pari "$n"
            else seul "$n"; fi
            cp "$tmp/releve" "$tmp/releve-b"
        }
        soi() { programme "$n" "$seuil"; cp "$tmp/releve" "$tmp/releve-a"; }
        if ((i % 2 == 0)); then
            soi >"$tmp/ta"; autre >"$tmp/tb"
        else
            autre >"$tmp/tb"; soi >"$tmp/ta"
        fi
        ta=$(cat "$tmp/ta"); tb=$(cat "$tmp/tb")
        a+=("$ta"); b+=("${tb#>}"); r+=("$(echo "$ta / ${tb#>}" | bc -l)")
        printf '  %d digits (%s): %.1f s [%s] against %s s [%s]; load %s\n' "$c" "$n" "$ta" \
            "$(cat "$tmp/releve-a")" "$tb" "$(cat "$tmp/releve-b")" "$(charge)"
    done
    printf '%3d digits: program %8.1f s  %s %8.1f s  ratio %.3f\n' "$c" \
        "$(printf '%s\n' "${a[@]}" | mediane)" \
        "$(if [[ -n "${CROISEMENT:-}" ]]; then echo "quadratic sieves"; elif [[ -n "${GP:-}" ]]; then echo "gp"; else echo "cado-nfs.py"; fi)" \
        "$(printf '%s\n' "${b[@]}" | mediane)" "$(printf '%s\n' "${r[@]}" | mediane)"
done
