#!/usr/bin/env bash
# Installs the Debian packages the build needs, those that are missing only,
# then builds CADO-NFS once per machine (cado-nfs.sh; its build needs python3
# with flask and requests, hwloc, xz for its archive).
set -euo pipefail
paquets=(g++ make cmake libntl-dev libgmp-dev libprimesieve-dev libprimecount-dev libflint-dev libecm-dev libpari-dev libmpfr-dev libedit-dev
  python3 python3-flask python3-requests libhwloc-dev xz-utils "$@")
manquants=()
for p in "${paquets[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  echo "installer.sh : installation de ${manquants[*]}" >&2
  # debconf's word that it delays the configuration (apt-utils missing) is
  # no news to the user; apt's errors still show.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}" \
    2> >(grep -v '^debconf: delaying package configuration' >&2) >/dev/null
fi
bash "$(dirname "$0")/cado-nfs.sh"
