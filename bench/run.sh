#!/usr/bin/env bash
# Builds Tallion with its benchmarks and prints one table of figures: paint
# times, the web control against a reference CivetWeb program (and with
# recovery=on against off), the game file's write and flush, command to
# screen, idle cost, memory, start-up, and 500 phones with 10 scorers at
# once. Takes about a quarter of an hour; every server it starts listens on
# 127.0.0.1 only and stops by itself.
#   bench/run.sh            the full run, as quoted in the README
#   bench/run.sh --quick    shorter measurements, to try the script out
# Further arguments go to bench/run.py (--only paint,web,... --json FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

"$root/scripts/deps.sh" bench
mkdir -p "$build"
log="$build/build.log"
echo "Building in $build ..." >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLION_BUILD_TESTS=OFF \
         -DTALLION_BUILD_BENCHMARKS=ON && cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  tail -40 "$log" >&2
  exit 1
fi
exec python3 "$root/bench/run.py" "$build" "$@"
