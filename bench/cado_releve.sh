#!/usr/bin/env bash
# What a number field sieve run takes, sampled every second until killed: the
# peak size in bytes of a folder (du -sb) and the peak summed RSS of the
# processes whose command line names that folder (CADO-NFS's server, clients
# and sievers), with the seconds from the start to the first and last such
# process seen.
#
#   bash bench/cado_releve.sh FOLDER OUT &  ...  kill $!
#
# On SIGTERM it writes one line to OUT:
#   disk=BYTES rss=BYTES first=S last=S
set -uo pipefail
dossier="$1"
sortie="$2"
disque=0
memoire=0
premier=""
dernier=""
t0=$(date +%s.%N)
# The folder's name read from a file, so that grep's own command line does
# not name it; this script's does (its forks' too), and is left out.
motif=$(mktemp)
printf '%s\n' "$dossier" >"$motif"
ecrire() {
    rm -f "$motif"
    printf 'disk=%s rss=%s first=%s last=%s\n' "$disque" "$memoire" "${premier:-none}" "${dernier:-none}" >"$sortie"
    exit 0
}
trap ecrire TERM INT
while :; do
    d=$(du -sb "$dossier" 2>/dev/null | cut -f1)
    ((${d:-0} > disque)) && disque=$d
    mapfile -t pids < <(grep -lsFf "$motif" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3)
    # Each one read again: a fork of this script may have become another
    # command meanwhile, or be gone; only a live one naming the folder counts.
    m=0
    for p in "${pids[@]}"; do
        c=$({ tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null) || continue
        [[ "$c" == *"$dossier"* && "$c" != *cado_releve* ]] || continue
        k=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null)
        ((${k:-0} > 0)) && m=$((m + k * 1024))
    done
    if ((m > 0)); then
        ((m > memoire)) && memoire=$m
        t=$(echo "$(date +%s.%N) - $t0" | bc -l)
        [[ -n "$premier" ]] || premier=$t
        dernier=$t
    fi
    sleep 1 &
    wait $!
done
