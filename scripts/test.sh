#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. The audio engine's tests run once more
# under AddressSanitizer and UBSan (thousands of files opened and closed must leak nothing), and
# the readers are fuzzed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVARO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target test_audioengine
(cd build-asan && ctest -R '^test_audioengine$' --output-on-failure)

# Every reader of outside bytes fuzzed for a bounded time (scripts/fuzz.sh: its own clang build of
# only the libraries the targets link): a crash, a hang or a leak fails the run.
scripts/fuzz.sh

scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
