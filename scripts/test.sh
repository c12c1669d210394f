#!/usr/bin/env bash
# Builds everything and runs every test. Pass a preset name (asan, tsan) to use it.
# Ends with the number of cores and the wall time of the build and of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
cores=$(nproc)
# Mesa's software driver starts a drawing thread for each of the machine's processors,
# also in a run pinned to a few of them, where they only crowd the pinned ones: it starts
# one a core the run may use, as on a machine of that many cores.
export LP_NUM_THREADS=${LP_NUM_THREADS:-$cores}

build_seconds=-
test_seconds=-
trap 'echo "cores: $cores, build: $build_seconds s, tests: $test_seconds s"' EXIT

bash scripts/install-deps.sh
# No layer includes one above it; checked before anything is built.
bash scripts/check-layering.sh
started=$SECONDS
cmake --preset "$preset"
cmake --build --preset "$preset"
# The benchmarks (not tests) are compiled where there are cores to spare, so none rots.
if [[ $preset == default ]] && ((cores >= 8)); then
  cmake --build --preset "$preset" --target benches
fi
build_seconds=$((SECONDS - started))

started=$SECONDS
status=0
ctest --preset "$preset" --parallel "$cores" || status=$?
test_seconds=$((SECONDS - started))
# A long run's log can be cut before the failures it holds: each failed test's failure
# lines come again, briefly, last.
temporary=build/$preset/Testing/Temporary
if ((status != 0)) && [[ -f $temporary/LastTestsFailed.log ]]; then
  echo "ci: the failures, again:"
  cut -d: -f2 "$temporary/LastTestsFailed.log" | while read -r name; do
    awk -v name="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { on = 1 }
                         on && /: Failure$|^\[  FAILED  \]|Sanitizer|Segmentation|Aborted|Timeout/ { n = 8 }
                         on && n > 0 { print; n-- }
                         on && /end time:/ { on = 0 }' "$temporary/LastTest.log" | head -60
  done
fi
exit $status
