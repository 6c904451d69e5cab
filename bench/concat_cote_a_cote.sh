#!/usr/bin/env bash
# Times two builds of the program side by side on concatenation searches, runs
# alternated, each from fresh files in a folder of its own, output to /dev/null;
# prints each build's median and the median of the per-pair ratios.
# Usage: bench/concat_cote_a_cote.sh ANCIEN NOUVEAU [runs] [answers...]
set -euo pipefail
ancien="$1"; nouveau="$2"; n="${3:-5}"; shift 3 || true
# Each run starts in a folder of its own: the two paths are made absolute.
ancien="$(realpath "$ancien")"; nouveau="$(realpath "$nouveau")"
[ $# -gt 0 ] || set -- "4 2 1 1000000 0 0 0" "4 3 1 1000000 0 0 0"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT
une_fois() {  # exe answers -> seconds
    rm -f "$dossier"/liste2.txt "$dossier"/NN2.txt
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$dossier" && printf '%s' "$2" | "$1" >/dev/null 2>&1) || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
mediane() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
for reponses in "$@"; do
    a=(); b=(); r=()
    for ((q = 0; q < n; q++)); do
        ta=$(une_fois "$ancien" "$reponses")
        tb=$(une_fois "$nouveau" "$reponses")
        a+=("$ta"); b+=("$tb"); r+=("$(echo "$tb / $ta" | bc -l)")
    done
    printf '%-32s ancien %8.3f s  nouveau %8.4f s  rapport %.4f\n' "\"$reponses\"" \
        "$(printf '%s\n' "${a[@]}" | mediane)" "$(printf '%s\n' "${b[@]}" | mediane)" \
        "$(printf '%s\n' "${r[@]}" | mediane)"
done
