#!/usr/bin/env bash
# A cross target whose runner cannot be installed is reported NOT RUN and
# does not fail the run, unless QUENDRAL_CROSS_STRICT=1. 32-bit x86 Linux
# has runners of its own (the 32-bit libraries, or QEMU for a static
# build), chosen apart from the other targets', so it is tried too, held
# to its QEMU way. Uses the planning mode of the cross check, so nothing
# is built.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
missing=quendral-no-such-package

# target  QUENDRAL_I686_RUNNER
cases=(
  "aarch64 -"
  "i686 qemu"
)
for case in "${cases[@]}"; do
  read -r target runner <<<"$case"
  [ "$runner" = - ] && runner=""
  args=(--plan --targets "$target" --runner-package "$target=$missing")
  expected="NOT RUN: $target: $missing cannot be installed from the package archive"
  for strict in 0 1; do
    out=$(QUENDRAL_I686_RUNNER="$runner" QUENDRAL_CROSS_STRICT=$strict \
      bash scripts/check-cross.sh "${args[@]}" 2>&1)
    status=$?
    failed=$([ "$status" -ne 0 ] && echo 1 || echo 0)
    if [ "$failed" != "$strict" ] || ! grep -qF "$expected" <<<"$out"; then
      printf '%s\n' "$out"
      echo "cross_not_run_test: $target (runner '${runner:-default}', strict $strict): a missing runner" \
           "must be reported NOT RUN, with status 0 unless strict (got $status)" >&2
      exit 1
    fi
  done
done
echo "cross_not_run_test: a missing runner is NOT RUN, and a failure under strict mode"
