#!/usr/bin/env bash
# The number field sieve: the program on balanced numbers (the product of two
# primes of half the digits each, from gp's nextprime with a fixed seed)
# against cado-nfs.py alone on the same cores, runs alternated (the order
# turning from one number to the next), medians per size and the median of
# the ratios program / other.
#
#   CHIFFRES="85 90" NOMBRES=3 bash bench/cado.sh
#   flock /tmp/banc.lock taskset -c 0-8 bash bench/cado.sh
#   CROISEMENT=1 CHIFFRES="70 75 80" bash bench/cado.sh
#
# With CROISEMENT=1 the other side is the program itself with the quadratic
# sieves (PREMIERS_NFS_CHIFFRES past the size): where the ratio passes 1 is
# where the number field sieve starts to pay. Both sides use every core the
# script may run on; the core count and the load are printed first.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${PREMIERS:-$racine/build/premiers}")"
cado="${CADO:-/opt/premiers/cado-nfs-9bb8fc07/bin/cado-nfs.py}"
chiffres="${CHIFFRES:-85 90 95 100}"
nombres="${NOMBRES:-3}"
coeurs=$(nproc)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
echo "cores: $coeurs; load: $(cut -d' ' -f1-3 /proc/loadavg)"

mediane() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Seconds of one run of the program on n, in a fresh folder (its temporary
# folders there too); its result line checked. $2: the crossover to set.
programme() {
    local d="$tmp/p" t0 t1
    rm -rf "$d" && mkdir -p "$d"
    t0=$(date +%s.%N)
    (cd "$d" && printf '1 %s 0 0' "$1" | TMPDIR="$d" PREMIERS_NFS_CHIFFRES="$2" "$exe" >sortie 2>/dev/null) || true
    t1=$(date +%s.%N)
    grep -q "$1 =  (" "$d/sortie" || { echo "no decomposition of $1" >&2; exit 1; }
    echo "$t1 - $t0" | bc -l
}

# Seconds of cado-nfs.py alone on n, its work folder fresh.
seul() {
    local d="$tmp/c" t0 t1
    rm -rf "$d" && mkdir -p "$d"
    t0=$(date +%s.%N)
    "$cado" "$1" -t "$coeurs" --workdir "$d/w" >"$d/sortie" 2>/dev/null || true
    t1=$(date +%s.%N)
    [[ $(tail -n 1 "$d/sortie" | wc -w) -ge 2 ]] || { echo "cado-nfs.py gave no factors of $1" >&2; exit 1; }
    echo "$t1 - $t0" | bc -l
}

for c in $chiffres; do
    a=(); b=(); r=()
    mapfile -t ns < <(echo "setrand($c); for (i = 1, $nombres, p = nextprime(10^($c\2 - 1) + random(9 * 10^($c\2 - 1))); \
        q = nextprime(10^($c - $c\2 - 1) + random(9 * 10^($c - $c\2 - 1))); print(p * q))" | gp -q -f)
    for ((i = 0; i < ${#ns[@]}; ++i)); do
        n=${ns[i]}
        # The program as it chooses, or forced to the number field sieve
        # against its quadratic sieves.
        seuil=""
        [[ -z "${CROISEMENT:-}" ]] || seuil=1
        autre() { if [[ -n "${CROISEMENT:-}" ]]; then programme "$n" 1000; else seul "$n"; fi; }
        if ((i % 2 == 0)); then ta=$(programme "$n" "$seuil"); tb=$(autre); else tb=$(autre); ta=$(programme "$n" "$seuil"); fi
        a+=("$ta"); b+=("$tb"); r+=("$(echo "$ta / $tb" | bc -l)")
        printf '  %d digits: %s s against %s s\n' "$c" "$ta" "$tb"
    done
    printf '%3d digits: program %8.1f s  %s %8.1f s  ratio %.3f\n' "$c" \
        "$(printf '%s\n' "${a[@]}" | mediane)" "$([[ -n "${CROISEMENT:-}" ]] && echo "quadratic sieves" || echo "cado-nfs.py")" \
        "$(printf '%s\n' "${b[@]}" | mediane)" "$(printf '%s\n' "${r[@]}" | mediane)"
done
