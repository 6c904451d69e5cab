#!/usr/bin/env bash
# Installs the Debian packages the build needs, those that are missing only.
set -euo pipefail
paquets=(g++ make cmake libntl-dev libgf2x-dev libgmp-dev libprimesieve-dev libprimecount-dev libflint-dev libecm-dev libpari-dev libmpfr-dev libedit-dev "$@")
manquants=()
for p in "${paquets[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi
