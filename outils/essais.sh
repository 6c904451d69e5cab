#!/usr/bin/env bash
# Installs what is missing, then builds and tests the program four ways: GCC's
# Release build, GCC's checked build (address and undefined-behaviour
# sanitizers, assertions), Clang's Release build and the thread-checked build
# (ThreadSanitizer); last it builds the Debian package, installs it and runs
# the installed program. Every target is built with warnings as errors.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
bash "$racine/outils/installer.sh" libgtest-dev libbenchmark-dev clang tmux dpkg-dev file
coeurs="$(nproc)"
etape() { printf '\n=== %s (%s s)\n' "$1" "$SECONDS"; }

# GCC, Release: the program, its tests and its benchmarks; every test.
etape "GCC Release"
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_TESTS=ON -DPREMIERS_BENCH=ON \
  -DPREMIERS_WERROR=ON >/dev/null
cmake --build "$racine/build" -j"$coeurs"
ctest --test-dir "$racine/build" --output-on-failure -j"$coeurs"

# The checked build: a Debug build (assertions on) under AddressSanitizer and
# UndefinedBehaviorSanitizer, every test run against its program; any
# finding fails the run.
etape "GCC checked build"
cmake -S "$racine" -B "$racine/build-verifie" -DCMAKE_BUILD_TYPE=Debug -DPREMIERS_TESTS=ON \
  -DPREMIERS_SANITIZERS=ON -DPREMIERS_WERROR=ON >/dev/null
cmake --build "$racine/build-verifie" -j"$coeurs"
ctest --test-dir "$racine/build-verifie" --output-on-failure -j"$coeurs"

# Clang, Release: the program, its tests and its benchmarks, for its own
# warnings and its own optimizer; every test.
etape "Clang Release"
CC=clang CXX=clang++ cmake -S "$racine" -B "$racine/build-clang" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_TESTS=ON \
  -DPREMIERS_BENCH=ON -DPREMIERS_WERROR=ON >/dev/null
cmake --build "$racine/build-clang" -j"$coeurs"
ctest --test-dir "$racine/build-clang" --output-on-failure -j"$coeurs"

# The thread-checked build: the tests that call the program's routines in
# their own process, under ThreadSanitizer; a data race fails the test.
etape "GCC thread-checked build"
cmake -S "$racine" -B "$racine/build-fils" -DCMAKE_BUILD_TYPE=Debug -DPREMIERS_TESTS=ON \
  -DPREMIERS_TSAN=ON -DPREMIERS_WERROR=ON >/dev/null
cmake --build "$racine/build-fils" -j"$coeurs"
ctest --test-dir "$racine/build-fils" --output-on-failure -j"$coeurs"

etape "Debian package"
bash "$racine/outils/paquet.sh"
etape "done"
