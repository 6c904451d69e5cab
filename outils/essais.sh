#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests, runs every test,
# then builds the Debian package, installs it and runs the installed program.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
bash "$racine/outils/installer.sh" libgtest-dev tmux dpkg-dev file
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_TESTS=ON >/dev/null
cmake --build "$racine/build" -j"$(nproc)"
ctest --test-dir "$racine/build" --output-on-failure -j"$(nproc)"
bash "$racine/outils/paquet.sh"
