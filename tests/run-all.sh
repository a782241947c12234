#!/usr/bin/env bash
# Builds and runs every test: the release build, the sanitizer build, the
# Windows build under Wine, the DOS build in DOSBox, and a short run of each
# fuzzer. Every suite runs even when one before it failed; the end is one line
# per suite and the tests passed and failed in all (ctest tests, DOS checks and
# fuzz targets, each counted as one). The exit code is 0 only when every test
# passed or was skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
summary=()
total_passed=0
total_failed=0
total_skipped=0

# run_suite NAME COMMAND...: runs the suite with its output shown and kept, and
# counts its tests from ctest's last line (the fuzzer script's: one per target).
run_suite() {
  local name=$1 log=$logs/$1.log status=0 passed=0 failed=0 skipped=0
  shift
  "$@" 2>&1 | tee "$log" || status=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n $line ]]; then
    local out_of=${line##* out of }
    failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    # A test skipped for want of a tool it needs neither passed nor failed.
    skipped=$(grep -c -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
    passed=$((out_of - failed - skipped))
  elif line=$(grep -E '^dos: [0-9]+ checks passed, [0-9]+ failed' "$log" | tail -n 1); then
    passed=$(sed -E 's/^dos: ([0-9]+) checks passed.*/\1/' <<<"$line")
    failed=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")
  elif [[ $name == fuzz ]]; then
    failed=$(grep -c -E '^-- .* failed; log in ' "$log")
    passed=$(($(grep -c -E '^== ' "$log") - failed))
  fi
  # A suite that fails with no test failing (its build did not finish, say)
  # still counts one failure.
  if ((status != 0 && failed == 0)); then failed=1; fi
  local verdict=passed
  if ((status != 0)); then verdict="FAILED (exit code $status)"; fi
  local counts
  counts=$(printf '%d passed, %d failed' "$passed" "$failed")
  ((skipped > 0)) && counts+=", $skipped skipped"
  summary+=("$(printf '%-9s %s: %s' "$name" "$verdict" "$counts")")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

for preset in default sanitize; do
  echo "== $preset"
  run_suite "$preset" bash -c "cmake --preset $preset && cmake --build --preset $preset &&
                               ctest --preset $preset"
done
run_suite windows tests/run-windows.sh
run_suite dos tests/run-dos.sh
echo "== fuzz"
run_suite fuzz fuzz/run.sh --short

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
((total_skipped > 0)) && echo "$total_skipped skipped: a tool they need is not installed"
echo "$total_passed passed, $total_failed failed"
((total_failed == 0))
