#!/usr/bin/env bash
# Installs what is needed, builds, and runs every check and test, each step on its own below.
# It must stay well under 20 minutes on two cores: a sanitizer build makes only the targets its
# tests run, and those tests link their layer alone, not the whole tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
jobs=$(nproc)

# --- The format check: every C++ file as .clang-format has it.
scripts/format.sh --check

# --- AddressSanitizer and UBSan: the audio engine (thousands of files opened and closed must
# leak nothing).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVARO_SANITIZE=address >/dev/null
cmake --build build-asan -j "$jobs" --target test_audioengine
(cd build-asan && ctest -R '^test_audioengine$' --output-on-failure)

# --- Every reader of outside bytes fuzzed for a bounded time (scripts/fuzz.sh: its own clang
# build of only the libraries the targets link): a crash, a hang or a leak fails the run.
FUZZ_SECONDS=${FUZZ_SECONDS:-10} scripts/fuzz.sh

# --- ThreadSanitizer: the engine's threads (feeders, output, control) and the stream's
# (encoder, Icecast source, stall probe). scripts/tsan.supp names the library noise it ignores.
tsan_tests=(test_audioengine test_stallprobe)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../scripts/tsan.supp" \
    ctest -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$" --output-on-failure)

# --- The build, warnings as errors, and every test. Optimised as the station runs it but without
# debug information (the tests' executables link several hundred megabytes less), and as a unity
# build: each folder's sources compiled in batches, so Qt's headers are read once a batch, not
# once a file. A developer's own build/ keeps RelWithDebInfo file by file; BUILD_DIR and
# BUILD_TYPE override.
export BUILD_DIR=${BUILD_DIR:-build-ci}
BUILD_TYPE=${BUILD_TYPE:-Release} scripts/build.sh -DKELVARO_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs")

# --- Static checks on the build's compile database.
scripts/tidy.sh
