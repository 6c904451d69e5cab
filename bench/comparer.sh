#!/usr/bin/env bash
# Whole-process timings of the program against the field's tools on the same
# work: runs alternated A B A B ..., each in a fresh folder, medians and the
# median of the ratios A/B pair by pair.
#
#   bash bench/comparer.sh [runs]        every comparison below (default 7 runs)
#   SEUL=k bash bench/comparer.sh [runs] comparison k alone
#   PREMIERS=path/to/premiers bash bench/comparer.sh
# The program is build/premiers by default; outils/bancs.sh installs the
# tools compared against and builds the program into build-bench/ (then
# PREMIERS=build-bench/premiers). A Release build is what is meant.
#
# The comparisons, with the ratio each one aims at:
#   1  "=50000000" from fresh files      primesieve <50M-th prime> --print > f   <= 0.3
#   2  reload of those 50M primes        cat liste2.txt > /dev/null              <= 2
#      (the files of comparison 1 copied into the folder, outside the time)
#   3  count only [1, 1e14]              primecount 1e14                         <= 1.5
#   4  count only [1e15, 1e15+1e9]       primesieve 1e15 1e15+1e9 -c             <= 1.2
#   5  list [1, 1e9], stdout to a file   primesieve 1e9 --print > f              <= 0.5
#   6  "20000000" from fresh files,      primesieve 0 373587883 --print > f      <= 0.5
#      stdout to a file
# Both sides use every core; the machine's core count and load are printed
# first, as the ratios depend on them.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="${PREMIERS:-$racine/build/premiers}"
n="${1:-7}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Seconds taken by one shell command, run in a fresh folder; the folder is
# made, filled by the optional second command, and removed outside the time.
chrono() {
    local d="$tmp/run"
    rm -rf "$d"
    mkdir -p "$d"
    if [[ -n "${2:-}" ]]; then (cd "$d" && eval "$2"); fi
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$d" && eval "$1") >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    rm -rf "$d"
    echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}'
}

# comparer name program-command tool-command [preparation]
comparer() {
    local nom="$1" a="$2" b="$3" prep="${4:-}" ta=() tb=()
    chrono "$a" "$prep" >/dev/null  # warm-up
    chrono "$b" "$prep" >/dev/null
    for ((e = 0; e < n; ++e)); do
        ta+=("$(chrono "$a" "$prep")")
        tb+=("$(chrono "$b" "$prep")")
    done
    python3 - "$nom" "${ta[*]}" "${tb[*]}" <<'PY'
import statistics, sys
nom, a, b = sys.argv[1], list(map(float, sys.argv[2].split())), list(map(float, sys.argv[3].split()))
r = [x / y for x, y in zip(a, b)]
print(f"{nom}: program median {statistics.median(a):.3f} s, tool median {statistics.median(b):.3f} s, "
      f"ratio median {statistics.median(r):.2f} (min {min(r):.2f}, max {max(r):.2f}, {len(r)} pairs)")
PY
}

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $n"
p=$(primesieve --nth-prime 50000000 -q)
veut() { [[ -z "${SEUL:-}" || "$SEUL" == "$1" ]]; }
if veut 1; then
comparer '1 "=50000000" from fresh files' \
    "printf '2\n=50000000\n0\n0\n' | '$exe' > out" \
    "primesieve $p --print > f"
fi
if veut 2; then
# The files of 50 million primes, made once by the program itself.
mkdir -p "$tmp/50M"
(cd "$tmp/50M" && printf '2\n=50000000\n0\n0\n' | "$exe" > /dev/null 2>&1 || true)
comparer '2 reload of 50M primes' \
    "printf '2\n=50000000\n0\n0\n' | '$exe' > out" \
    "cat liste2.txt > /dev/null" \
    "cp '$tmp/50M/liste2.txt' '$tmp/50M/NN2.txt' ."
rm -rf "$tmp/50M"
fi
if veut 3; then
comparer '3 count [1, 1e14]' \
    "printf '3\n1\n100000000000000\n1\n0\n' | '$exe' > out" \
    "primecount 1e14"
fi
if veut 4; then
comparer '4 count [1e15, 1e15+1e9]' \
    "printf '3\n1000000000000000\n1000001000000000\n1\n0\n' | '$exe' > out" \
    "primesieve 1e15 1e15+1e9 -c"
fi
if veut 5; then
comparer '5 list [1, 1e9] to a file' \
    "printf '3\n1\n1000000000\n0\n0\n' | '$exe' > out" \
    "primesieve 1e9 --print > f"
fi
if veut 6; then
comparer '6 "20000000" from fresh files to a file' \
    "printf '2\n20000000\n0\n0\n' | '$exe' > out" \
    "primesieve 0 373587883 --print > f"
fi
