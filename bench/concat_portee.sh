#!/usr/bin/env bash
# Concatenation requests beyond the table's reach (the splits of one number,
# choice 1, and two searches between bounds, choices 2 and 3) against a GP
# script that counts the same splits with a proven test of every piece:
# whole processes timed by hyperfine in rounds that alternate the two,
# medians and ratios per case.
#
#   bash bench/concat_portee.sh [rounds]     every case
#   CAS="1 11" bash bench/concat_portee.sh   some cases only (numbered from 1)
#   PREMIERS=path/to/premiers bash bench/concat_portee.sh
#
# Each run of the program starts from a folder emptied before it: the files
# it creates must still hold 2 and 3 alone after it (checked first, with the
# answer against GP's). Both read their answers from a pipe.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${PREMIERS:-$racine/build/premiers}")"
script="$racine/bench/concat_portee.gp"
tours="${1:-5}"
tmp="$(mktemp -d)"
trap '[[ -n "${GARDER:-}" ]] || rm -rf "$tmp"' EXIT

# Numbers of 40 to 199 digits with many prime pieces and with few (the last
# one has none at its leading digit: its composite prefixes decide, the
# one-piece tests alone), and the bounds of the searches, from GP: the same
# at every run.
noms=("2^200 + 1" "e, 50 digits" "pi, 40 digits" "pi, 100 digits" "e, 100 digits" "sqrt(3), 120 digits"
      "nextprime(10^120)" "7^177" "pi, 199 digits" "no prime piece at the leading digit"
      "search 10^25 .. 10^25 + 10^4, choice 2" "search 10^25 .. 10^25 + 10^4, choice 3")
mapfile -t nombres < <(gp -q -f 2>/dev/null <<'GP'
default(realprecision, 250);
f(x, d) = floor(x * 10^(d - 1));
L = [2^200 + 1, f(exp(1), 50), f(Pi, 40), f(Pi, 100), f(exp(1), 100), f(sqrt(3), 120), nextprime(10^120), 7^177, f(Pi, 199), 600000000000000000000000000001046353824234288526860673873697373312597243567603658489619];
for (i = 1, #L, print(L[i]));
print(10^25); print(10^25 + 10^4);
GP
)
bas="${nombres[10]}"
haut="${nombres[11]}"

cas="${CAS:-1 2 3 4 5 6 7 8 9 10 11 12}"
for c in $cas; do
    d="$tmp/dossier"
    if ((c <= 10)); then
        n="${nombres[$((c - 1))]}"
        printf '4\n1\n%s\n0\n0\n0\n' "$n" >"$tmp/entree"
        printf 'read("%s");\nprint(nsplits(%s));\n' "$script" "$n" >"$tmp/entree_gp"
        chiffres="${#n} digits"
    else
        choix=$((c - 9))
        printf '4\n%s\n%s\n%s\n0\n0\n0\n' "$choix" "$bas" "$haut" >"$tmp/entree"
        printf 'read("%s");\ncherche(%s, %s, %s);\n' "$script" "$bas" "$haut" "$choix" >"$tmp/entree_gp"
        chiffres="10001 numbers of 26 digits"
    fi
    # The answer and the files first: a wrong one makes the timing worthless.
    rm -rf "$d" && mkdir "$d"
    (cd "$d" && cat "$tmp/entree" | "$exe" >"$tmp/sortie" 2>/dev/null) || true
    gp -q -f <"$tmp/entree_gp" >"$tmp/sortie_gp" 2>/dev/null
    python3 - "$c" "$tmp/sortie" "$tmp/sortie_gp" <<'PY'
import re, sys
c, sortie, gp = int(sys.argv[1]), open(sys.argv[2]).read(), open(sys.argv[3]).read().split("\n")
if c <= 10:
    m = re.search(r"possibles = (\d+)", sortie)
    ok = m is not None and m.group(1) == gp[0].strip() and sortie.count(" ( ") == int(gp[0])
else:
    m = re.search(r"les  nombres qui convienent sont : (.*?) \n \n \t Il y a  (\d+)  nombres", sortie, re.S)
    ok = m is not None and m.group(2) == gp[0].strip() and m.group(1) == gp[1]
if not ok:
    sys.exit(f"case {c}: the program's answer differs from GP's")
PY
    if [[ "$(cat "$d/liste2.txt")" != "2 3 " || "$(cat "$d/NN2.txt")" != "2" ]]; then
        echo "case $c: the files grew" >&2
        exit 1
    fi
    t0=$(date +%s%N)
    gp -q -f <"$tmp/entree_gp" >/dev/null 2>&1
    ms=$((($(date +%s%N) - t0) / 1000000))
    runs=$((ms < 100 ? 10 : ms < 1000 ? 3 : 1))
    prog="cd '$d' && cat '$tmp/entree' | '$exe' >/dev/null 2>&1"
    gpc="gp -q -f <'$tmp/entree_gp' >/dev/null 2>&1"
    for ((t = 0; t < tours; ++t)); do
        if ((t % 2 == 0)); then ordre=("$prog" "$gpc"); else ordre=("$gpc" "$prog"); fi
        hyperfine -i --runs "$runs" --warmup $((t == 0 ? 1 : 0)) --style none \
            --prepare "rm -rf '$d' && mkdir '$d'" --export-json "$tmp/t$t.json" \
            "${ordre[0]}" "${ordre[1]}" >/dev/null 2>&1
    done
    python3 - "$c" "${noms[$((c - 1))]}" "$chiffres" "$tmp" "$tours" <<'PY'
import json, statistics, sys
c, nom, chiffres, tmp, tours = sys.argv[1:]
a, b = [], []
for t in range(int(tours)):
    for r in json.load(open(f"{tmp}/t{t}.json"))["results"]:
        (b if r["command"].startswith("gp ") else a).extend(r["times"])
ma, mb = statistics.median(a), statistics.median(b)
print(f"{c}. {nom} ({chiffres}): program {ma * 1000:.1f} ms, gp {mb * 1000:.1f} ms, "
      f"ratio {ma / mb:.2f} ({len(a)} runs each)")
PY
done
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
