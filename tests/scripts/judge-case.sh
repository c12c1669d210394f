# Sourced by the checks' tests: judges one planted case by the check's status and output.
# judge_case EXPECTED STATUS OUTPUT NAMED WHAT: with EXPECTED "fail" the check must fail and
# its output hold NAMED; with "pass" it must pass. A wrong outcome is said, naming WHAT, and
# counted in `failures`.
judge_case() {
  local expected=$1 status=$2 output=$3 named=$4 what=$5
  if [[ $expected == fail ]]; then
    if (( status == 0 )) || [[ $output != *"$named"* ]]; then
      echo "FAILED: $what should fail naming \"$named\"; got status $status: $output"
      failures=$((failures + 1))
    fi
  elif (( status != 0 )); then
    echo "FAILED: $what should pass; got status $status: $output"
    failures=$((failures + 1))
  fi
}
