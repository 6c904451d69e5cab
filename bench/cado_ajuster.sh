#!/usr/bin/env bash
# The number field sieve's needs against the number's size: from the lines of
# bench/cado.sh (its default mode) on its standard input, a least-squares fit
# of the logarithm of each figure against the digits (y = a * e^(b * digits)),
# and the figures it gives at 110, 120 and 150 digits.
#
#   cat cado-*.log | bash bench/cado_ajuster.sh
#
# Figures: the time of cado-nfs.py alone and of the program, and the peak
# disk and memory (summed RSS) of CADO's processes, taken from both sides
# (the program's where it ran CADO-NFS).
set -euo pipefail
awk '
function ajouter(nom, x, y) { if (y > 0) { n[nom]++; sx[nom] += x; sy[nom] += log(y); sxx[nom] += x * x; sxy[nom] += x * log(y) } }
function champ(texte, cle,    m) { return match(texte, cle "=[0-9.]+") ? substr(texte, RSTART + length(cle) + 1, RLENGTH - length(cle) - 1) : 0 }
/^ +[0-9]+ digits \(/ {
    c = $1
    split($0, parts, "[][]")
    a = parts[2]; b = parts[4]
    ta = $4; tb = $0; sub(/.*\] against /, "", tb); sub(/ s .*/, "", tb)
    ajouter("cado-nfs.py alone (s)", c, tb)
    ajouter("work folder peak (bytes)", c, champ(b, "disk"))
    ajouter("CADO processes RSS peak (bytes)", c, champ(b, "rss"))
    # The program side counts where it ran CADO (not the quadratic sieves).
    if (champ(a, "rss") > 0) {
        ajouter("program (s)", c, ta)
        ajouter("work folder peak (bytes)", c, champ(a, "disk"))
        ajouter("CADO processes RSS peak (bytes)", c, champ(a, "rss"))
    }
}
END {
    for (k in n) {
        if (n[k] < 2) continue
        d = n[k] * sxx[k] - sx[k] * sx[k]
        if (d == 0) continue
        pente = (n[k] * sxy[k] - sx[k] * sy[k]) / d
        a0 = (sy[k] - pente * sx[k]) / n[k]
        printf "%s: %d points, y = %.4g * exp(%.5f * digits) (x2 every %.1f digits)", k, n[k], exp(a0), pente, log(2) / pente
        split("110 120 150", xs, " ")
        for (i = 1; i <= 3; i++) printf "; %d digits: %.3g", xs[i], exp(a0 + pente * xs[i])
        printf "\n"
    }
}'
