#!/usr/bin/env bash
# Builds the Debian package from build/, checks it with Debian's lintian (no
# error, no warning), installs it on this machine and runs the installed
# program once: its version, then one factorization.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
# dpkg-shlibdeps and file find the libraries the package depends on; lintian
# checks the package as Debian checks its own.
bash "$racine/outils/installer.sh" dpkg-dev file lintian
(cd "$racine/build" && cpack -G DEB >/dev/null)
paquet="$(ls -t "$racine"/build/premiers_*.deb | head -n 1)"
lintian --fail-on error,warning --tag-display-limit 0 "$paquet" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning --tag-display-limit 0 "$paquet" >/dev/null 2>&1 ||
  { echo "lintian trouve des erreurs ou avertissements dans $(basename "$paquet")"; exit 1; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$paquet" >/dev/null
installe="$(command -v premiers)"
[ "$installe" = /usr/bin/premiers ] || { echo "premiers n'est pas installe dans /usr/bin ($installe)"; exit 1; }
premiers --version
[ -f /usr/share/man/man1/premiers.1.gz ] || { echo "page de manuel absente"; exit 1; }
[ -f /usr/share/doc/premiers/copyright ] || { echo "fichier copyright absent"; exit 1; }
dossier="$(mktemp -d)"
statut=0
(cd "$dossier" && printf '1\n1315\n0\n0\n' | premiers >sortie) || statut=$?
grep -q "1315 =  (5) X (263)" "$dossier/sortie" || { echo "resultat absent"; exit 1; }
[ "$statut" -eq 1 ] || { echo "statut $statut au lieu de 1"; exit 1; }
[ "$(cat "$dossier/NN2.txt")" -gt 2 ] || { echo "NN2.txt non mis a jour"; exit 1; }
rm -rf "$dossier"
echo "paquet $(basename "$paquet") installe et essaye"
