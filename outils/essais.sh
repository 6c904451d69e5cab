#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests, runs every test,
# then again in the checked build (address and undefined-behaviour sanitizers,
# assertions), and builds the Debian package, installs it and runs the
# installed program.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
bash "$racine/outils/installer.sh" libgtest-dev tmux dpkg-dev file
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_TESTS=ON >/dev/null
cmake --build "$racine/build" -j"$(nproc)"
ctest --test-dir "$racine/build" --output-on-failure -j"$(nproc)"
# The checked build: a Debug build (assertions on) under AddressSanitizer and
# UndefinedBehaviorSanitizer, every test run against its program; any
# finding fails the run.
cmake -S "$racine" -B "$racine/build-verifie" -DCMAKE_BUILD_TYPE=Debug -DPREMIERS_TESTS=ON \
  -DPREMIERS_SANITIZERS=ON >/dev/null
cmake --build "$racine/build-verifie" -j"$(nproc)"
ctest --test-dir "$racine/build-verifie" --output-on-failure -j"$(nproc)"
bash "$racine/outils/paquet.sh"
