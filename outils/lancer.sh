#!/usr/bin/env bash
# Installs what is missing, builds the program in release mode and starts it
# in the current folder, where it keeps its two files.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
# Each step says what it does, on standard error: the program's own screen
# stays as it is, its output piped or not.
dire() { echo "lancer.sh : $*" >&2; }
dire "paquets necessaires : installation de ceux qui manquent (apt-get, quelques minutes la premiere fois)..."
bash "$racine/outils/installer.sh"
dire "configuration de la compilation dans $racine/build..."
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
dire "compilation sur $(nproc) coeurs (une minute environ la premiere fois)..."
cmake --build "$racine/build" -j"$(nproc)" >/dev/null
dire "lancement de premiers dans $(pwd) (fichiers liste2.txt et NN2.txt)"
exec "$racine/build/premiers"
