#!/usr/bin/env bash
# drelk-server's usage: --help and -h print it on standard output and exit 0; a wrong
# or missing argument prints it on standard error and exits 2.
# Usage: server_usage_test.sh <drelk-server binary>
set -uo pipefail
binary=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0
check() { # <expected status> <stream with the usage: out|err> <arguments...>
  local expected=$1 stream=$2; shift 2
  "$binary" "$@" >"$out" 2>"$err"
  local status=$?
  local usage_in=$out quiet=$err
  [ "$stream" = out ] || { usage_in=$err; quiet=$out; }
  if [ "$status" -ne "$expected" ] || ! grep -q "^usage: drelk-server --data" "$usage_in" || [ -s "$quiet" ]; then
    echo "FAIL: drelk-server $*: status $status, stdout '$(cat "$out")', stderr '$(cat "$err")'" >&2
    failures=$((failures + 1))
  fi
}
check 0 out --help
check 0 out -h
check 0 out --data /nonexistent --help
check 2 err
check 2 err --bogus
check 2 err --data
check 2 err --data /tmp/x --port seventy
[ "$failures" -eq 0 ] && echo "server usage: all passed"
exit "$failures"
