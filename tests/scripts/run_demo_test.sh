#!/usr/bin/env bash
# scripts/run-demo hands its arguments to the demo unchanged (spaces, options
# the demo refuses, none at all) and starts it in the build's run folder. A
# copy of the script runs beside a stub of setup and a stub demo that writes
# down where it ran and what it was given, one argument a line.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/top/scripts" "$work/build/run"
cp "$top/scripts/run-demo" "$work/top/scripts/run-demo"
printf '#!/usr/bin/env bash\necho "setup $*" > "%s/setup.txt"\n' "$work" > "$work/top/scripts/setup"
printf '#!/usr/bin/env bash\npwd > "%s/demo.txt"\nprintf "%%s\\n" "$@" >> "%s/demo.txt"\nexit 7\n' \
  "$work" "$work" > "$work/build/vantrel"
chmod +x "$work/top/scripts/setup" "$work/build/vantrel"

failures=0
check() { # name, expected file content, arguments...
  local name=$1 want=$2
  shift 2
  rm -f "$work/demo.txt" "$work/setup.txt"
  BUILD_DIR="$work/build" "$work/top/scripts/run-demo" "$@"
  local code=$?
  local got
  got=$(cat "$work/demo.txt" 2>/dev/null)
  if [ "$code" = 7 ] && [ "$got" = "$want" ] && [ "$(cat "$work/setup.txt")" = "setup demo" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: exit code $code, the demo got:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
    failures=$((failures + 1))
  fi
}
check "--help" "$work/build/run"$'\n'"--help" --help
check "several, one with spaces" "$work/build/run"$'\n'"--field"$'\n'"10"$'\n'"a b" --field 10 "a b"
check "none" "$work/build/run"
exit $((failures > 0))
