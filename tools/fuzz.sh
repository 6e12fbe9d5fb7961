#!/usr/bin/env bash
# Fuzzes the parsers and the web handler with libFuzzer, each target for a
# bounded time, starting from the saved inputs in fuzz/corpus/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]   fuzz each target SECONDS (default 60)
#   tools/fuzz.sh --save SECONDS [TARGET...]  also fold the new inputs that
#                                         reach new code into fuzz/corpus/
#
# Targets: text_to_int parse_colour operator_entry settings game_file page web_request.
# New inputs go to a scratch folder, so the saved corpus changes only with
# --save (keep it small: a few dozen files per target). An input that
# breaks a check or trips a sanitizer is kept in build-fuzz/findings/ and
# the script fails; replay it with build-fuzz/fuzz/fuzz_TARGET FILE, and save
# it into the corpus once fixed so that every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

save=0
if [ "${1:-}" = "--save" ]; then
  save=1
  shift
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text_to_int parse_colour operator_entry settings game_file page web_request)

"$root/scripts/deps.sh" fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLION_FUZZ=ON \
  -DTALLION_WERROR=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/$target"
  mkdir -p "$corpus" "$scratch/$target"
  log="$build/findings/$target.log"
  echo "fuzzing $target for ${seconds} s"
  # -timeout: an input that takes over 10 s is a finding (a hang);
  # -rss_limit_mb: so is one that needs over 2 GB.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      "$scratch/$target" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "  $target: ${runs:-?} inputs, ${rate:-?} per second, no finding"
  else
    echo "  $target: FINDING, see $log" >&2
    tail -40 "$log" >&2
    failed+=("$target")
  fi
  if [ "$save" = 1 ]; then
    # The smallest set of inputs that reaches every branch the saved ones
    # and the new ones reach (branches only, not how often each is taken:
    # that keeps the corpus at a few dozen files). Inputs saved under a
    # name of their own (the hand-written ones, the findings) always stay.
    before=$(find "$corpus" -type f | wc -l)
    fresh="$scratch/$target.fresh"
    mkdir -p "$fresh"
    find "$corpus" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$fresh/" \;
    "$build/fuzz/fuzz_$target" -set_cover_merge=1 -use_counters=0 -max_len=4096 "$fresh" "$corpus" \
      "$scratch/$target" >>"$log" 2>&1
    rm -rf "$corpus" && mv "$fresh" "$corpus"
    echo "  $target: saved corpus $before -> $(find "$corpus" -type f | wc -l) files"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
