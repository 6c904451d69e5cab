#!/usr/bin/env bash
# Installs what is missing, builds the program in release mode and starts it
# in the current folder, where it keeps its two files.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
bash "$racine/outils/installer.sh"
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$racine/build" -j"$(nproc)" >/dev/null
exec "$racine/build/premiers"
