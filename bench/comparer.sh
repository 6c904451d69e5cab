#!/usr/bin/env bash
# Whole-process timings of the program against the field's tools on the same
# work: runs alternated A B A B ..., each in a fresh folder, medians and the
# median of the ratios A/B pair by pair.
#
#   bash bench/comparer.sh [runs]        every comparison below
#   PREMIERS=path/to/premiers bash bench/comparer.sh
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="${PREMIERS:-$racine/build/premiers}"
n="${1:-7}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Seconds taken by one shell command, run in a fresh folder; the folder is
# made and removed outside the time.
chrono() {
    local d="$tmp/run"
    rm -rf "$d"
    mkdir -p "$d"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$d" && eval "$1") >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    rm -rf "$d"
    echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}'
}

comparer() {
    local nom="$1" a="$2" b="$3" ta=() tb=()
    chrono "$a" >/dev/null  # warm-up
    chrono "$b" >/dev/null
    for ((e = 0; e < n; ++e)); do
        ta+=("$(chrono "$a")")
        tb+=("$(chrono "$b")")
    done
    python3 - "$nom" "${ta[*]}" "${tb[*]}" <<'PY'
import statistics, sys
nom, a, b = sys.argv[1], list(map(float, sys.argv[2].split())), list(map(float, sys.argv[3].split()))
r = [x / y for x, y in zip(a, b)]
print(f"{nom}: program median {statistics.median(a):.3f} s, tool median {statistics.median(b):.3f} s, "
      f"ratio median {statistics.median(r):.2f} (min {min(r):.2f}, max {max(r):.2f}, {len(r)} pairs)")
PY
}

p=$(primesieve --nth-prime 50000000 -q)
if [[ -z "${SEUL:-}" || "$SEUL" == 1 ]]; then
comparer '"=50000000" from fresh files' \
    "printf '2\n=50000000\n0\n0\n' | '$exe' > out" \
    "primesieve $p --print > f"
fi
if [[ -z "${SEUL:-}" || "$SEUL" == 2 ]]; then
comparer 'count [1, 1e14]' \
    "printf '3\n1\n100000000000000\n1\n0\n' | '$exe' > out" \
    "primecount 1e14"
fi
if [[ -z "${SEUL:-}" || "$SEUL" == 3 ]]; then
comparer 'count [1e15, 1e15+1e9]' \
    "printf '3\n1000000000000000\n1000001000000000\n1\n0\n' | '$exe' > out" \
    "primesieve 1e15 1e15+1e9 -c"
fi
if [[ -z "${SEUL:-}" || "$SEUL" == 4 ]]; then
comparer 'list [1, 1e9] to a file' \
    "printf '3\n1\n1000000000\n0\n0\n' | '$exe' > out" \
    "primesieve 1e9 --print > f"
fi
if [[ -z "${SEUL:-}" || "$SEUL" == 5 ]]; then
comparer '"20000000" from fresh files to a file' \
    "printf '2\n20000000\n0\n0\n' | '$exe' > out" \
    "primesieve 0 373587883 --print > f"
fi
