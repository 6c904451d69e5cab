#!/usr/bin/env bash
# The reload of a list of 50 million primes against reading the same file
# with cat, both pinned to the same cores, the page cache warm: the ratio.
#
#   bash bench/rechargement.sh [rounds]      (default 10 rounds of 3 runs each)
#   PREMIERS=path/to/premiers  CPUS=8-14  DOSSIER=/tmp/premiers-50M
# The files are made once, by the program itself, in DOSSIER (kept for the
# next call). A round times the program (start, "=50000000" in the ranked
# listing, which loads the whole list and checks each entry against the prime
# of its rank, then the end) and cat liste2.txt > /dev/null, 3 runs each one
# after the other, with hyperfine when it is there (outils/bancs.sh installs
# it), else with date; the rounds alternate the two, and the median of the
# rounds' ratios is the figure. The files must come out of every run as they
# went in.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${PREMIERS:-$racine/build/premiers}")"
cpus="${CPUS:-8-14}"
tours="${1:-10}"
dossier="${DOSSIER:-/tmp/premiers-50M}"
reponses='2\n=50000000\n0\n0\n'

mkdir -p "$dossier"
cd "$dossier"
if [[ ! -s liste2.txt || "$(cat NN2.txt 2>/dev/null)" != 50000000 ]]; then
    rm -f liste2.txt NN2.txt
    printf "$reponses" | taskset -c "$cpus" "$exe" > /dev/null 2>&1 || true
fi
printf "$reponses" > reponses
somme="$(cat liste2.txt NN2.txt | md5sum)"
cat liste2.txt > /dev/null  # into the page cache

a="taskset -c $cpus sh -c 'exec \"$exe\" < reponses > /dev/null 2>&1'"
b="taskset -c $cpus sh -c 'exec cat liste2.txt > /dev/null'"
coeurs="$(taskset -c "$cpus" nproc)"
echo "cores: $coeurs pinned ($cpus) of $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), rounds: $tours"

# Seconds a run of the shell command takes, on average over 3 runs.
moyenne() {
    if command -v hyperfine > /dev/null; then
        hyperfine -N -i -w 1 -r 3 --export-json "$dossier/tour.json" "$1" > /dev/null 2>&1
        python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$dossier/tour.json"
    else
        eval "$1" || true
        local t0 t1
        t0=$(date +%s.%N)
        for _ in 1 2 3; do eval "$1" || true; done
        t1=$(date +%s.%N)
        echo "$t0 $t1" | awk '{printf "%.6f\n", ($2 - $1) / 3}'
    fi
}

ta=()
tb=()
for ((t = 0; t < tours; ++t)); do
    if ((t % 2 == 0)); then
        ta+=("$(moyenne "$a")")
        tb+=("$(moyenne "$b")")
    else
        tb+=("$(moyenne "$b")")
        ta+=("$(moyenne "$a")")
    fi
done
if [[ "$(cat liste2.txt NN2.txt | md5sum)" != "$somme" ]]; then
    echo "the files changed during the runs" >&2
    exit 1
fi
python3 - "${ta[*]}" "${tb[*]}" <<'PY'
import statistics, sys
a, b = list(map(float, sys.argv[1].split())), list(map(float, sys.argv[2].split()))
r = [x / y for x, y in zip(a, b)]
print(f"reload of 50M primes: program median {statistics.median(a):.3f} s, cat median {statistics.median(b):.3f} s, "
      f"ratio median {statistics.median(r):.2f} (min {min(r):.2f}, max {max(r):.2f}, {len(r)} rounds)")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
