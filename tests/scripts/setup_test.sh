#!/usr/bin/env bash
# scripts/setup as different users on a machine with and without sudo, with
# packages missing or not. The system's tools are stubbed on a PATH of their
# own: dpkg-query says which packages are installed, id which user runs it;
# apt-get, sudo and cmake only note that they were called. Each row checks
# what setup printed and what it called, in order.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The few real tools setup uses, and no sudo among them.
mkdir "$work/bin"
for tool in bash awk grep dirname; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query '[ "$STUB_INSTALLED" = all ] && printf "install ok installed"; exit 0'
stub id '[ "$1" = -u ] && echo "$STUB_UID"'
stub apt-get 'echo "apt-get $*" >> "$STUB_CALLS"'
stub cmake 'echo "cmake $1" >> "$STUB_CALLS"'
sudo_stub='echo "sudo $1" >> "$STUB_CALLS"; "$@"'

failures=0
# name | uid | sudo (yes/no) | installed (all/none) | exit code | calls, in order | text on standard error
cases=(
  "user without sudo, packages missing|1000|no|none|1||setup: 3 Debian packages are missing, and installing them takes root (there is no sudo here). As root, run:"
  "user with sudo, packages missing|1000|yes|none|0|sudo apt-get;apt-get update -qq;sudo apt-get;apt-get install -y -qq --no-install-recommends cmake ninja-build libois-dev;cmake -S;cmake --build|"
  "root without sudo, packages missing|0|no|none|0|apt-get update -qq;apt-get install -y -qq --no-install-recommends cmake ninja-build libois-dev;cmake -S;cmake --build|"
  "user without sudo, nothing missing|1000|no|all|0|cmake -S;cmake --build|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name uid with_sudo installed want_code want_calls want_stderr <<< "$row"
  rm -f "$work/bin/sudo" "$work/calls"
  touch "$work/calls"
  [ "$with_sudo" = yes ] && stub sudo "$sudo_stub"
  # A package list of three, one of them named in two groups: what setup
  # reads is the checkout's own file, so a copy of the script beside a small
  # list runs instead.
  mkdir -p "$work/top/scripts"
  cp "$top/scripts/setup" "$work/top/scripts/setup"
  printf '[demo]\ncmake\nninja-build\n[tests]\nlibois-dev\ncmake\n' > "$work/top/scripts/packages.txt"
  PATH="$work/bin" STUB_UID=$uid STUB_INSTALLED=$installed STUB_CALLS="$work/calls" BUILD_DIR="$work/build" \
    "$work/bin/bash" "$work/top/scripts/setup" > "$work/stdout" 2> "$work/stderr"
  code=$?
  calls=$(paste -sd ';' "$work/calls")
  problems=()
  [ "$code" = "$want_code" ] || problems+=("exit code $code, expected $want_code")
  [ "$calls" = "$want_calls" ] || problems+=("called: '$calls', expected '$want_calls'")
  if [ -n "$want_stderr" ]; then
    [ "$(head -n1 "$work/stderr")" = "$want_stderr" ] || problems+=("standard error: $(cat "$work/stderr")")
    grep -qx "  apt-get update && apt-get install --no-install-recommends cmake ninja-build libois-dev" "$work/stderr" \
      || problems+=("no command for root on standard error")
    [ ! -s "$work/stdout" ] || problems+=("printed before the message: $(cat "$work/stdout")")
  else
    [ ! -s "$work/stderr" ] || problems+=("standard error: $(cat "$work/stderr")")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: ${problems[*]}"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
