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

# One build: its step named, configured in the folder given under the root
# with the build type given, the tests on, the further options given and
# warnings as errors; built, then every test of it run. Variables set before
# the call (the compilers) reach the configuration.
construire_et_essayer() {
  local nom="$1" dossier="$racine/$2" type="$3"
  shift 3
  etape "$nom"
  cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE="$type" -DPREMIERS_TESTS=ON "$@" -DPREMIERS_WERROR=ON >/dev/null
  cmake --build "$dossier" -j"$coeurs"
  ctest --test-dir "$dossier" --output-on-failure -j"$coeurs"
}

# GCC, Release: the program, its tests and its benchmarks; every test.
construire_et_essayer "GCC Release" build Release -DPREMIERS_BENCH=ON

# The checked build: a Debug build (assertions on) under AddressSanitizer and
# UndefinedBehaviorSanitizer, every test run against its program; any
# finding fails the run.
construire_et_essayer "GCC checked build" build-verifie Debug -DPREMIERS_SANITIZERS=ON

# Clang, Release: the program, its tests and its benchmarks, for its own
# warnings and its own optimizer; every test.
CC=clang CXX=clang++ construire_et_essayer "Clang Release" build-clang Release -DPREMIERS_BENCH=ON

# The thread-checked build: the tests that call the program's routines in
# their own process, under ThreadSanitizer; a data race fails the test.
construire_et_essayer "GCC thread-checked build" build-fils Debug -DPREMIERS_TSAN=ON

etape "Debian package"
bash "$racine/outils/paquet.sh"
etape "done"
