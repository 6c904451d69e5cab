#!/usr/bin/env bash
# Builds CADO-NFS (the number field sieve the program runs past the quadratic
# sieve) from the archive beside the checkout, once per machine.
#
# The build goes into a folder keyed by CADO-NFS's commit, outside the
# checkout ($PREMIERS_CADO_PREFIX, by default /opt/premiers); a marker written
# last says the folder is whole, and a later run finds it and does nothing.
# Without the archive, or where the folder cannot be made or the build fails,
# nothing is installed and the install goes on: the program then works
# without the number field sieve and says so.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
commit=9bb8fc07
archive="${PREMIERS_CADO_ARCHIVE:-$racine/../shared/cado-nfs/cado-nfs-$commit.tar.xz}"
dossier="${PREMIERS_CADO_PREFIX:-/opt/premiers}/cado-nfs-$commit"
marque="$dossier/.construit"
[ -e "$marque" ] && exit 0
if [ ! -r "$archive" ]; then
  echo "cado-nfs.sh: $archive absent, CADO-NFS is not built" >&2
  exit 0
fi
if ! mkdir -p "$(dirname "$dossier")" 2>/dev/null || ! exec 9>"$dossier.verrou"; then
  echo "cado-nfs.sh: $(dirname "$dossier") cannot be written, CADO-NFS is not built" >&2
  exit 0
fi
# Two installs at once on one machine: the second waits for the first.
flock 9
[ -e "$marque" ] && exit 0
rm -rf "$dossier"
mkdir -p "$dossier"
tar -xJf "$archive" -C "$dossier" || { echo "cado-nfs.sh: $archive cannot be read, CADO-NFS is not built" >&2; exit 0; }
debut=$(date +%s)
(
  cd "$dossier/cado-nfs"
  export PREFIX="$dossier"
  nice -n 10 make -j"${PREMIERS_CADO_JOBS:-$(nproc)}" >"$dossier/construction.log" 2>&1
  nice -n 10 make install >>"$dossier/construction.log" 2>&1
) || { echo "cado-nfs.sh: the build failed, see $dossier/construction.log" >&2; tail -n 30 "$dossier/construction.log" >&2; exit 0; }
[ -x "$dossier/bin/cado-nfs.py" ] || { echo "cado-nfs.sh: no $dossier/bin/cado-nfs.py after the build" >&2; exit 0; }
echo "cado-nfs.sh: CADO-NFS $commit built in $dossier in $(( $(date +%s) - debut )) s" >&2
touch "$marque"
