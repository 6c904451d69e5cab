# Sourced by bench/facteurs.sh with MODE=courbes: a prime factor of p digits
# times a prime cofactor, the program against GMP-ECM's `ecm` command on one
# core running the program's schedule (each level's expected curves at its
# B1, in turn) until it finds the factor.
#
#   MODE=courbes CHIFFRES="20 25 30" COFACTEURS="100 199" NOMBRES=3 bash bench/facteurs.sh
#   PARALLELE=1 MEMES=1 GP=1 MODE=courbes ... bash bench/facteurs.sh
#
# A cofactor of 199 stands for the largest the program takes: N of 199 digits
# (the reader's limit), the cofactor of 199 - p. The numbers come from GP's
# nextprime with a seed fixed by p, the cofactor and the number's index.
# Each number is run once by each, the order turning from one number to the
# next; medians per size. With ESTIMER=1, ecm is not run to the end: its
# expected time is worked out from two curves at each B1 on the same number
# (ecm_estime), for factors whose search by one core takes hours; HUIT=1
# adds the program's expected time worked out the same way, SANS_PROGRAMME=1
# then stands it for the program's run. GP=1 adds gp's factor, cut after
# GP_MAX seconds (600; shown as ">600"). PARALLELE=1 runs the one-core
# baselines of a size at once, one per core, after the program's runs
# (see below); MEMES=1 then adds the same curves beside ecm's own run.
niveaux=("2000 30" "11000 107" "50000 261" "250000 513" "1000000 1071" "3000000 2753" "11000000 5208"
         "43000000 8704")
chiffres_niveau=(15 20 25 30 35 40 45 50)
resultats="$tmp/courbes"
[[ -n "${TACHE:-}" ]] || : >"$resultats"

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
#
# With HUIT=1 it prints a second figure: the same expectation for curves run
# eight at a time, each curve's time taken from eight ecm processes at once,
# one per core (what the program's threads pay for sharing the cache and the
# memory), divided by eight: the program's expected time on these cores, its
# start-up and the proofs aside.
ecm_estime() {
    local n=$1 p=$2 i sortie k
    sortie=$(mktemp -p "$tmp")
    local cpus
    read -ra cpus <<<"$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')"
    for ((i = 0; i < ${#niveaux[@]}; ++i)); do
        ((chiffres_niveau[i] > p + 5)) && break
        ((p < 35 && chiffres_niveau[i] != p)) && continue
        set -- ${niveaux[$i]}
        echo "niveau $1 $2" >>"$sortie"
        echo "$n" | ecm -v -c 2 "$1" >>"$sortie" 2>&1
        if [[ -n "${HUIT:-}" ]]; then
            for k in "${cpus[@]}"; do
                (echo "$n" | taskset -c "$k" ecm -v -c 1 "$1" >"$sortie.$k" 2>&1) &
            done
            wait
            echo "huit" >>"$sortie"
            for k in "${cpus[@]}"; do grep 'Step [12] took' "$sortie.$k" >>"$sortie"; rm -f "$sortie.$k"; done
        fi
    done
    python3 - "$sortie" "$p" "${#cpus[@]}" <<'PY'
import math, re, sys
p, coeurs = int(sys.argv[2]), int(sys.argv[3])
niveaux, cur = [], None
lignes = open(sys.argv[1]).read().split("\n")
for k, l in enumerate(lignes):
    if l.startswith("niveau "):
        _, b1, n = l.split()
        cur = {"n": int(n), "t": [], "t8": [], "e": None, "liste": None}
        cur["liste"] = cur["t"]
        niveaux.append(cur)
    elif l == "huit":
        cur["liste"] = cur["t8"]
    elif l.startswith("Step 1 took") or l.startswith("Step 2 took"):
        cur["liste"].append(float(re.findall(r"([0-9.]+)ms", l)[0]) / 1000)
    elif l.startswith("Expected number of curves") and cur["e"] is None:
        cols = [int(x) for x in lignes[k + 1].split()]
        vals = lignes[k + 2].split()
        if p in cols:
            v = vals[cols.index(p)]
            cur["e"] = math.inf if v == "Inf" else float(v)
for c in niveaux:
    c["t"] = sum(c["t"]) / 2  # two curves, each a step 1 and a step 2
    c["t8"] = sum(c["t8"]) / (len(c["t8"]) / 2) / coeurs if c["t8"] else 0
def attente(cle):
    if p < 35:
        c = niveaux[0]
        return c["n"] * c[cle]
    attendu, reste = 0.0, 1.0
    for j, c in enumerate(niveaux):
        q = 1 / c["e"]
        if q == 0:  # no chance at this level: all its curves run
            attendu += reste * c[cle] * c["n"]
        elif j + 1 == len(niveaux):
            attendu += reste * c[cle] / q
        else:
            attendu += reste * c[cle] * (1 - (1 - q) ** c["n"]) / q
            reste *= (1 - q) ** c["n"]
    return attendu
print(attente("t"), *([attente("t8")] if niveaux[0]["t8"] else []))
PY
    rm -f "$sortie"
}

# The very curves the program runs on a number in its first search, one ecm
# process each (`-sigma`), level after level until one finds the factor: the
# sum of their step 1 and step 2 times (the processes' start-ups left out).
# The program's curves of level i take the parameters 2 + (m(i + 1) + k)
# mod (2^32 - 3), k = 0, 1..., m SplitMix64's finalizer.
ecm_memes() {
    local n=$1 b1 sigma rc sortie
    sortie=$(mktemp -p "$tmp")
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
    rm -f "$sortie"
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
    local rc=0
    printf 'default(parisizemax, 2^31)\nfactor(%s)\n' "$1" | timeout "${GP_MAX:-600}" gp -q -f >/dev/null 2>&1 || rc=$?
    t1=$(maintenant)
    if ((rc == 124)); then echo ">${GP_MAX:-600}"; else python3 -c "print($t1 - $t0)"; fi
}

# The number of index s for a factor of p digits and a cofactor of c.
nombre_de() {
    printf 'setrand(%d);\nP(d) = nextprime(10^(d-1) + random(9 * 10^(d-1)));\nprint(P(%d) * P(%d));\n' \
        $((10000 * $1 + 10 * $2 + $3)) "$1" "$2" | gp -q -f
}

# One process of the baselines on one core (PARALLELE=1): the job's kind, its
# number, p, the file its time goes to.
if [[ -n "${TACHE:-}" ]]; then
    return 0
fi

cpus=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
echo "cores: $(wc -w <<<"$cpus") ($cpus), load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -n "${PARALLELE:-}" ]]; then
    # The program alone on the cores, number after number; then the one-core
    # baselines of the same numbers at once, each pinned to a core of its own
    # (as many at once as there are cores): one ecm or gp per core runs at
    # the pace of one alone, a few percent off for the shared cache.
    # The program's runs and the baselines alternate size after size.
    for p in ${CHIFFRES:-20 25 30}; do
        travaux="$tmp/travaux"
        : >"$travaux"
        for c in ${COFACTEURS:-100 199}; do
            ((c == 199)) && c=$((199 - p))
            for ((s = 1; s <= ${NOMBRES:-3}; ++s)); do
                n=$(nombre_de "$p" "$c" "$s")
                a=$(programme "$n")
                echo "p$p * p$c number $s: program $a s, load $(cut -d' ' -f1 /proc/loadavg)"
                echo "$a" >"$tmp/r.$p.$c.$s.a"
                if [[ -n "${ESTIMER:-}" ]]; then
                    echo "ecm_estime $n $p $tmp/r.$p.$c.$s.b" >>"$travaux"
                else
                    echo "ecm_reel $n $p $tmp/r.$p.$c.$s.b" >>"$travaux"
                fi
                [[ -n "${MEMES:-}" ]] && echo "ecm_memes $n $p $tmp/r.$p.$c.$s.m" >>"$travaux"
                [[ -n "${GP:-}" ]] && echo "gp_reel $n $p $tmp/r.$p.$c.$s.g" >>"$travaux"
            done
        done
        echo "baselines of p$p: $(wc -l <"$travaux") processes, load $(cut -d' ' -f1 /proc/loadavg)"
        export tmp racine GP_MAX
        # shellcheck disable=SC2016
        xargs -P "$(wc -w <<<"$cpus")" --process-slot-var=FENTE -L 1 bash -c '
            cpus=($(python3 -c "import os; print(\" \".join(map(str, sorted(os.sched_getaffinity(0)))))"))
            TACHE=1 source "$racine/bench/courbes.sh"
            taskset -pc "${cpus[$FENTE]}" $$ >/dev/null
            "$1" "$2" "$3" >"$4"' _ <"$travaux"
        echo "load after the baselines: $(cut -d' ' -f1 /proc/loadavg)"
        for c in ${COFACTEURS:-100 199}; do
            ((c == 199)) && c=$((199 - p))
            for ((s = 1; s <= ${NOMBRES:-3}; ++s)); do
                r="$tmp/r.$p.$c.$s"
                b=$(cat "$r.b")
                m=-
                [[ -f "$r.m" ]] && m=$(cat "$r.m")
                g=-
                [[ -f "$r.g" ]] && g=$(cat "$r.g")
                echo "p$p * p$c ($((p + c)) digits) number $s: program $(cat "$r.a") s, ecm one core $b s," \
                    "same curves $m s, gp $g s"
                echo "$p $c $(cat "$r.a") $b $g $m" >>"$resultats"
            done
        done
    done
else
rang=0
for p in ${CHIFFRES:-20 25 30}; do
    for c in ${COFACTEURS:-100 199}; do
        ((c == 199)) && c=$((199 - p))
        for ((s = 1; s <= ${NOMBRES:-3}; ++s)); do
            n=$(nombre_de "$p" "$c" "$s")
            m=-
            if [[ -n "${ESTIMER:-}" ]]; then
                read -r b m <<<"$(ecm_estime "$n" "$p")"
                m=${m:--}
                # SANS_PROGRAMME=1 (with HUIT=1): the program's expected time
                # from the curves' times alone, where its run takes hours.
                if [[ -n "${SANS_PROGRAMME:-}" ]]; then a=$m; else a=$(programme "$n"); fi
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
                "program expected from eight ecm at once $m s, load $(cut -d' ' -f1 /proc/loadavg)"
            echo "$p $c $a $b $g $m" >>"$resultats"
        done
    done
done
fi
python3 - "$resultats" "${ESTIMER:+e}" "${MEMES:+m}" "${PARALLELE:+p}" <<'PY'
import collections, statistics, sys
g = collections.defaultdict(list)
for l in open(sys.argv[1]):
    p, c, a, b, gp, m = l.split()
    g[(int(p), int(c))].append((float(a), float(b), gp, m))
e, m_, par = sys.argv[2:]
# Without PARALLELE, MEMES puts the same curves' time in the ecm column.
estime = " (expected)" if e else " (same curves)" if m_ and not par else ""
def med(xs):
    # gp cut at its cap counts as the cap, the median then a bound
    v = sorted(float(x.lstrip(">")) for x in xs)
    k = statistics.median(v)
    return (">" if any(x.startswith(">") and float(x[1:]) <= k for x in xs) else "") + f"{k:.2f}"
for (p, c), v in sorted(g.items()):
    ma = statistics.median(x for x, _, _, _ in v)
    mb = statistics.median(y for _, y, _, _ in v)
    l = (f"p{p} * p{c}: program {ma:.2f} s, ecm one core{estime} {mb:.2f} s, ratio {ma / mb:.3f} "
         f"(x{mb / ma:.1f} ahead; medians of {len(v)})")
    ms = [float(z) for _, _, _, z in v if z != "-"]
    if ms and e:
        l += f"; program expected from eight ecm at once {statistics.median(ms):.2f} s"
    elif ms:
        mm = statistics.median(ms)
        r = statistics.median(x / float(z) for x, _, _, z in v if z != "-")
        l += f"; same curves in ecm {mm:.2f} s, median ratio {r:.3f}"
    gps = [z for _, _, z, _ in v if z != "-"]
    if gps:
        l += f"; gp {med(gps)} s"
    print(l)
PY
