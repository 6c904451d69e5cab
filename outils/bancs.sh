#!/usr/bin/env bash
# Installs what is missing (with the field's own tools the benchmarks compare
# against), builds the program and its benchmarks into build-bench/.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
bash "$racine/outils/installer.sh" libbenchmark-dev primesieve primecount pari-gp gmp-ecm hyperfine
cmake -S "$racine" -B "$racine/build-bench" -DCMAKE_BUILD_TYPE=Release -DPREMIERS_BENCH=ON >/dev/null
cmake --build "$racine/build-bench" -j"$(nproc)"
