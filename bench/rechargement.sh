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

# Seconds a run of the shell command takes over 3 runs: the mean, then the
# shortest.
moyenne() {
    if command -v hyperfine > /dev/null; then
        hyperfine -N -i -w 1 -r 3 --export-json "$dossier/tour.json" "$1" > /dev/null 2>&1
        python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"], r["min"], sep=",")' \
            "$dossier/tour.json"
    else
        eval "$1" || true
        local t ts=()
        for _ in 1 2 3; do
            t=$(date +%s.%N)
            eval "$1" || true
            ts+=("$(echo "$t $(date +%s.%N)" | awk '{printf "%.6f", $2 - $1}')")
        done
        printf '%s\n' "${ts[@]}" | awk '{s += $1; if (NR == 1 || $1 < m) m = $1} END {printf "%.6f,%.6f\n", s / NR, m}'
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
a = [tuple(map(float, x.split(","))) for x in sys.argv[1].split()]
b = [tuple(map(float, x.split(","))) for x in sys.argv[2].split()]
r = [x[0] / y[0] for x, y in zip(a, b)]
print(f"reload of 50M primes: program median {statistics.median(x[0] for x in a):.3f} s, "
      f"cat median {statistics.median(y[0] for y in b):.3f} s, "
      f"ratio median {statistics.median(r):.2f} (min {min(r):.2f}, max {max(r):.2f}, {len(r)} rounds)")
# On a machine others share, the shortest runs are the ones least slowed by them.
ma, mb = min(x[1] for x in a), min(y[1] for y in b)
print(f"shortest runs: program {ma:.3f} s, cat {mb:.3f} s, ratio {ma / mb:.2f}")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
