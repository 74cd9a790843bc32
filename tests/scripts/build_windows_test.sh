#!/usr/bin/env bash
# scripts/build-windows in a checkout without the source archives and with
# nothing cached (a user's brand-new machine): one line on standard error
# that names each archive and the folder inside the checkout to put them in,
# and no folder outside it; exit code 3, nothing built. A folder named in
# VANTREL_WINDOWS_SOURCES that lacks them is an error: exit code 1.
# The packages are taken as installed and the cross compiler is a stub.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/checkout/cmake" "$work/bin" "$work/cache" "$work/empty"
cp -r "$top/scripts" "$work/checkout/"
cp "$top/cmake/mingw-w64.cmake" "$work/checkout/cmake/"
printf '#!/bin/sh\necho "install ok installed"\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho "x86_64-w64-mingw32-g++-posix (GCC) stub"\n' > "$work/bin/x86_64-w64-mingw32-g++-posix"
printf '#!/bin/sh\necho ran > "%s/cmake-ran"\n' "$work" > "$work/bin/cmake"
chmod +x "$work/bin/"*
failures=0
# VANTREL_WINDOWS_SOURCES | exit code | what standard error must say
for row in "|3|put freetype-2.12.1-source.tar.xz ogre-1.12.10-source.tar.xz ois-1.3.tar.gz into third_party/archives/" \
           "$work/empty|1|VANTREL_WINDOWS_SOURCES=$work/empty lacks some of"; do
  IFS='|' read -r sources expected says <<< "$row"
  rm -f "$work/cmake-ran"
  (cd "$work/empty" && PATH="$work/bin:$PATH" VANTREL_CACHE="$work/cache" VANTREL_WINDOWS_SOURCES="$sources" \
     BUILD_WINDOWS_DIR="$work/build" bash "$work/checkout/scripts/build-windows" >"$work/stdout" 2>"$work/stderr")
  code=$?
  lines=$(wc -l < "$work/stderr")
  outside=$(grep -o "$work/[^ ]*\|\.\./[^ ]*" "$work/stderr" | grep -v "^$work/empty$" || true)
  if [ "$code" = "$expected" ] && grep -qF "$says" "$work/stderr" && [ "$lines" = 1 ] &&
     { [ -n "$sources" ] || [ -z "$outside" ]; } && [ ! -e "$work/cmake-ran" ] && [ ! -e "$work/build" ]; then
    echo "ok: VANTREL_WINDOWS_SOURCES='$sources'"
  else
    echo "FAIL: VANTREL_WINDOWS_SOURCES='$sources': exit code $code, $lines lines, outside: '$outside'," \
         "standard error: $(cat "$work/stderr")"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
