# Sourced by bench/facteurs.sh with MODE=courbes: a prime factor of p digits
# times a prime cofactor, the program against GMP-ECM's `ecm` command on one
# core running the program's schedule (each level's expected curves at its
# B1, in turn) until it finds the factor.
#
#   MODE=courbes CHIFFRES="20 25 30" COFACTEURS="100 199" NOMBRES=3 bash bench/facteurs.sh
#
# A cofactor of 199 stands for the largest the program takes: N of 199 digits
# (the reader's limit), the cofactor of 199 - p. The numbers come from GP's
# nextprime with a seed fixed by p, the cofactor and the number's index.
# Each number is run once by each, the order turning from one number to the
# next; medians per size. With ESTIMER=1, ecm is not run to the end: its
# expected time is worked out from two curves at each B1 on the same number
# (ecm_estime), for factors whose search by one core takes hours. GP=1 adds
# gp's factor, cut
# after GP_MAX seconds (600).
niveaux=("2000 30" "11000 107" "50000 261" "250000 513" "1000000 1071" "3000000 2753" "11000000 5208"
         "43000000 8704")
chiffres_niveau=(15 20 25 30 35 40 45 50)
resultats="$tmp/courbes"
: >"$resultats"

maintenant() { date +%s.%N; }

# One ecm process per level, in turn, until one finds a factor.
ecm_schedule() {
    local n=$1 l
    for l in "${niveaux[@]}"; do
        set -- $l
        echo "$n" | ecm -q -one -c "$2" "$1" >/dev/null 2>&1
        local rc=$?
        ((rc != 0 && rc != 1)) && return 0
    done
    return 1
}

# ecm's expected time on one core to find the factor of p digits with the
# schedule, from two curves at each B1 on the same number: their step 1 and
# step 2 times, and the expected numbers of curves `ecm -v` prints for
# factors of 35 digits and more. At the last level measured (p + 5 digits)
# the curves go on without end. Below 35 digits, where ecm prints no such
# figures, the time of the expected curves of the level of p digits alone: an
# ecm started at once at the best B1 for the factor, less than the schedule.
ecm_estime() {
    local n=$1 p=$2 i sortie="$tmp/ecm_v"
    : >"$sortie"
    for ((i = 0; i < ${#niveaux[@]}; ++i)); do
        ((chiffres_niveau[i] > p + 5)) && break
        ((p < 35 && chiffres_niveau[i] != p)) && continue
        set -- ${niveaux[$i]}
        echo "niveau $1 $2" >>"$sortie"
        echo "$n" | ecm -v -c 2 "$1" >>"$sortie" 2>&1
    done
    python3 - "$sortie" "$p" <<'PY'
import math, re, sys
p = int(sys.argv[2])
niveaux, cur = [], None
lignes = open(sys.argv[1]).read().split("\n")
for k, l in enumerate(lignes):
    if l.startswith("niveau "):
        _, b1, n = l.split()
        cur = {"n": int(n), "t": [], "e": None}
        niveaux.append(cur)
    elif l.startswith("Step 1 took") or l.startswith("Step 2 took"):
        cur["t"].append(float(re.findall(r"([0-9.]+)ms", l)[0]) / 1000)
    elif l.startswith("Expected number of curves") and cur["e"] is None:
        cols = [int(x) for x in lignes[k + 1].split()]
        vals = lignes[k + 2].split()
        if p in cols:
            v = vals[cols.index(p)]
            cur["e"] = math.inf if v == "Inf" else float(v)
for c in niveaux:
    c["t"] = sum(c["t"]) / 2  # two curves, each a step 1 and a step 2
if p < 35:
    c = niveaux[0]
    print(c["n"] * c["t"])
    sys.exit()
attendu, reste = 0.0, 1.0
for j, c in enumerate(niveaux):
    q = 1 / c["e"]
    if q == 0:  # no chance at this level: all its curves run
        attendu += reste * c["t"] * c["n"]
    elif j + 1 == len(niveaux):
        attendu += reste * c["t"] / q
    else:
        attendu += reste * c["t"] * (1 - (1 - q) ** c["n"]) / q
        reste *= (1 - q) ** c["n"]
print(attendu)
PY
}

# The very curves the program runs on a number in its first search, one ecm
# process each (`-sigma`), level after level until one finds the factor: the
# sum of their step 1 and step 2 times (the processes' start-ups left out).
# The program's curves of level i take the parameters 2 + (m(i + 1) + k)
# mod (2^32 - 3), k = 0, 1..., m SplitMix64's finalizer.
ecm_memes() {
    local n=$1 b1 sigma rc sortie="$tmp/memes"
    : >"$sortie"
    while read -r b1 sigma; do
        echo "$n" | ecm -sigma "1:$sigma" -c 1 "$b1" >>"$sortie" 2>&1
        rc=$?
        ((rc != 0 && rc != 1)) && break
    done < <(python3 - "${niveaux[@]}" 2>/dev/null <<'PY'
import sys
M = (1 << 64) - 1
def m(x):
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9 & M
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb & M
    return x ^ (x >> 31)
for i, l in enumerate(sys.argv[1:]):
    b1, n = l.split()
    for k in range(int(n)):
        print(b1, 2 + ((m(i + 1) + k) & M) % 0xfffffffd)
PY
)
    grep -o 'Step [12] took [0-9]*ms' "$sortie" | awk '{ s += $4 } END { print s / 1000 }'
}

programme() {
    local n=$1 d="$tmp/dossier"
    rm -rf "$d" && mkdir "$d"
    printf '1\n%s\n0\n0\n' "$n" >"$tmp/entree"
    local t0 t1
    t0=$(maintenant)
    # From a pipe, as a user types (a regular file is skipped to its end).
    (cd "$d" && cat "$tmp/entree" | "$exe" >"$tmp/sortie" 2>/dev/null) || true
    t1=$(maintenant)
    grep -aq ' X ' "$tmp/sortie" || { echo "wrong result for $n" >&2; exit 1; }
    python3 -c "print($t1 - $t0)"
}

ecm_reel() {
    local t0 t1
    t0=$(maintenant)
    ecm_schedule "$1" || { echo "ecm found nothing in $1" >&2; }
    t1=$(maintenant)
    python3 -c "print($t1 - $t0)"
}

gp_reel() {
    local t0 t1
    t0=$(maintenant)
    printf 'default(parisizemax, 2^31)\nfactor(%s)\n' "$1" | timeout "${GP_MAX:-600}" gp -q -f >/dev/null 2>&1
    t1=$(maintenant)
    python3 -c "print($t1 - $t0)"
}

echo "cores: $(nproc), load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
rang=0
for p in ${CHIFFRES:-20 25 30}; do
    for c in ${COFACTEURS:-100 199}; do
        ((c == 199)) && c=$((199 - p))
        for ((s = 1; s <= ${NOMBRES:-3}; ++s)); do
            n=$(printf 'setrand(%d);\nP(d) = nextprime(10^(d-1) + random(9 * 10^(d-1)));\nprint(P(%d) * P(%d));\n' \
                $((10000 * p + 10 * c + s)) "$p" "$c" | gp -q -f)
            if [[ -n "${ESTIMER:-}" ]]; then
                a=$(programme "$n")
                b=$(ecm_estime "$n" "$p")
            elif [[ -n "${MEMES:-}" ]]; then
                a=$(programme "$n")
                b=$(ecm_memes "$n")
            elif ((rang++ % 2 == 0)); then
                a=$(programme "$n")
                b=$(ecm_reel "$n")
            else
                b=$(ecm_reel "$n")
                a=$(programme "$n")
            fi
            g=-
            [[ -n "${GP:-}" ]] && g=$(gp_reel "$n")
            echo "p$p * p$c ($((p + c)) digits) number $s: program $a s, ecm one core $b s, gp $g s," \
                "load $(cut -d' ' -f1 /proc/loadavg)"
            echo "$p $c $a $b $g" >>"$resultats"
        done
    done
done
python3 - "$resultats" "${ESTIMER:+e}${MEMES:+m}" <<'PY'
import collections, statistics, sys
g = collections.defaultdict(list)
for l in open(sys.argv[1]):
    p, c, a, b, gp = l.split()
    g[(int(p), int(c))].append((float(a), float(b), gp))
estime = {"": "", "e": " (expected)", "m": " (same curves)"}[sys.argv[2]]
for (p, c), v in sorted(g.items()):
    ma = statistics.median(x for x, _, _ in v)
    mb = statistics.median(y for _, y, _ in v)
    gps = [float(z) for _, _, z in v if z != "-"]
    l = (f"p{p} * p{c}: program {ma:.2f} s, ecm one core{estime} {mb:.2f} s, ratio {ma / mb:.3f} "
         f"(x{mb / ma:.1f} ahead; medians of {len(v)})")
    if gps:
        l += f", gp {statistics.median(gps):.2f} s"
    print(l)
PY
