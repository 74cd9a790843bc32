#!/usr/bin/env bash
# tests/tools/with-xvfb on a machine without the X server or without xprop
# (after scripts/run-demo alone, say): it names what is missing and its
# Debian package, exit code 3, and runs nothing.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# tools on the PATH beside the shell | what it must say
for row in "|Xvfb is not installed (Debian package xvfb;" "Xvfb|xprop is not installed (Debian package x11-utils;"; do
  IFS='|' read -r tools says <<< "$row"
  rm -rf "$work/bin" && mkdir "$work/bin"
  for tool in bash env $tools; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
  done
  PATH="$work/bin" "$work/bin/bash" "$top/tests/tools/with-xvfb" "$work/bin/bash" -c "echo ran > '$work/ran'" \
    > "$work/stdout" 2> "$work/stderr"
  code=$?
  if [ "$code" = 3 ] && grep -qF "with-xvfb: $says" "$work/stderr" && [ ! -e "$work/ran" ]; then
    echo "ok: without ${says%% *}"
  else
    echo "FAIL: without ${says%% *}: exit code $code, standard error: $(cat "$work/stderr")"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
