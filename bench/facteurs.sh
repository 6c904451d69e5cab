#!/usr/bin/env bash
# Decomposition of numbers beyond the table's reach (choice 1) against GP's
# factor on the same numbers: whole processes timed by hyperfine, in rounds
# that alternate the two, medians and ratios per case and for the sum.
#
#   bash bench/facteurs.sh [rounds]           every case
#   CAS="2 7" bash bench/facteurs.sh          some cases only (numbered from 1;
#                                             9 and 10, of 70 and 80 digits, only so)
#   PREMIERS=path/to/premiers bash bench/facteurs.sh
#
#   GARDER=1 bash bench/facteurs.sh           the work folder kept
#   ANCIEN=path/to/old/premiers bash bench/facteurs.sh
#                                             an earlier build in the same rounds
#
#   MODE=courbes bash bench/facteurs.sh       a factor of p digits times a large
#                                             prime, against GMP-ECM's ecm (below)
#
# The program's time is a whole run from a folder emptied before each run:
# its own start-up (files created, libraries loaded) is inside it, as GP's
# start-up is inside GP's. Both read their answers from a pipe; hyperfine
# takes off the time of the shell that runs each. GP's stack may grow to
# 2 GB, which its factor of the largest numbers needs.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
# The runs go into a work folder: the programs by their absolute paths.
exe="$(realpath "${PREMIERS:-$racine/build/premiers}")"
[[ -n "${ANCIEN:-}" ]] && ANCIEN="$(realpath "$ANCIEN")"
tours="${1:-5}"
tmp="$(mktemp -d)"
trap '[[ -n "${GARDER:-}" ]] || rm -rf "$tmp"' EXIT
if [[ "${MODE:-}" == courbes ]]; then
    source "$racine/bench/courbes.sh"
    exit 0
fi

# The numbers, from primes drawn by GP from a fixed seed: the same at every run.
noms=("p*q, 12 digits each" "p*q, 20 digits each" "p*q, 25 digits each" "p*q, 30 digits each"
      "a 30-digit prime" "p^2, p the first prime above 2^64" "50 digits with a 15-digit factor"
      "2^7 3^5 p25 p40" "p*q, 35 digits each" "p*q, 40 digits each")
mapfile -t nombres < <(gp -q -f <<'GP'
setrand(20261231);
P(d) = nextprime(10^(d-1) + random(9 * 10^(d-1)));
print(P(12) * P(12)); print(P(20) * P(20)); print(P(25) * P(25)); print(P(30) * P(30));
print(P(30)); print(nextprime(2^64)^2); print(P(15) * P(35)); print(2^7 * 3^5 * P(25) * P(40));
print(P(35) * P(35)); print(P(40) * P(40));
GP
)

# The result line the program must write for n, from GP's factorization.
ligne() {
    gp -q -f 2>/dev/null <<GP
default(parisizemax, 2^31);
{ n = $1; f = factor(n); k = #f~;
  if (k == 1 && f[1, 2] == 1, print(n, "  est un nombre premier. "),
    s = Str(n, " =  ");
    for (i = 1, k, s = Str(s, "(", f[i, 1], ")", if (f[i, 2] != 1, Str("^", f[i, 2]), ""), if (i < k, " X ", "")));
    print(s)); }
GP
}

cas="${CAS:-1 2 3 4 5 6 7 8}"
resume="$tmp/resume"
: >"$resume"
for c in $cas; do
    n="${nombres[$((c - 1))]}"
    d="$tmp/dossier"
    printf '1\n%s\n0\n0\n' "$n" >"$tmp/entree"
    printf 'default(parisizemax, 2^31)\nfactor(%s)\n' "$n" >"$tmp/entree_gp"
    # The answer first: a wrong line makes the timing worthless.
    rm -rf "$d" && mkdir "$d"
    (cd "$d" && cat "$tmp/entree" | "$exe" >"$tmp/sortie" 2>/dev/null) || true
    attendu="$(ligne "$n")"
    if ! grep -aqF -- "$attendu" "$tmp/sortie"; then
        echo "case $c: wrong result line (expected: $attendu)" >&2
        exit 1
    fi
    # Short cases get several runs per round, the long ones one.
    t0=$(date +%s%N)
    gp -q -f <"$tmp/entree_gp" >/dev/null 2>&1
    ms=$((($(date +%s%N) - t0) / 1000000))
    runs=$((ms < 100 ? 10 : ms < 1000 ? 3 : 1))
    prog="cd '$d' && cat '$tmp/entree' | '$exe' >/dev/null 2>&1"
    gpc="cat '$tmp/entree_gp' | gp -q -f >/dev/null 2>&1"
    anc=""
    [[ -n "${ANCIEN:-}" ]] && anc="cd '$d' && cat '$tmp/entree' | '$ANCIEN' >/dev/null 2>&1"
    for ((t = 0; t < tours; ++t)); do
        # The order turns at every round.
        ordre=("$prog" "$gpc")
        [[ -n "$anc" ]] && ordre+=("$anc")
        for ((k = 0; k < t % ${#ordre[@]}; ++k)); do ordre=("${ordre[@]:1}" "${ordre[0]}"); done
        hyperfine -i --runs "$runs" --warmup $((t == 0 ? 1 : 0)) --style none \
            --prepare "rm -rf '$d' && mkdir '$d'" --export-json "$tmp/t$t.json" \
            "${ordre[@]}" >/dev/null 2>&1
    done
    python3 - "$c" "${noms[$((c - 1))]}" "${#n}" "$prog" "$tmp" "$tours" "$resume" "$anc" <<'PY'
import json, statistics, sys
c, nom, chiffres, prog, tmp, tours, resume, anc = sys.argv[1:]
a, b, o = [], [], []
for t in range(int(tours)):
    for r in json.load(open(f"{tmp}/t{t}.json"))["results"]:
        (a if r["command"] == prog else o if anc and r["command"] == anc else b).extend(r["times"])
ma, mb = statistics.median(a), statistics.median(b)
l = (f"{c}. {nom} ({chiffres} digits): program {ma * 1000:.1f} ms, gp {mb * 1000:.1f} ms, "
     f"ratio {ma / mb:.2f} ({len(a)} runs each)")
if o:
    mo = statistics.median(o)
    l += f"; earlier build {mo * 1000:.1f} ms, ratio to it {ma / mo:.2f}"
print(l)
open(resume, "a").write(f"{ma} {mb}\n")
PY
done
python3 - "$resume" <<'PY'
import sys
l = [tuple(map(float, x.split())) for x in open(sys.argv[1])]
a, b = sum(x for x, _ in l), sum(y for _, y in l)
print(f"sum of medians: program {a * 1000:.1f} ms, gp {b * 1000:.1f} ms, ratio {a / b:.2f}")
PY
