#!/usr/bin/env bash
# The framework as a user outside the tree gets it: installed with
# `cmake --install` into a private prefix, the demo in demo/ configured and
# built against it (find_package and one target_link_libraries, nothing
# else), then run in its build folder under a private X server
# (test_installed_demo.py).
#
#   package_test.sh <build folder> <cmake> <python>
set -eu
build=$1
cmake=$2
python=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log" \
  || { cat "$work/install.log"; exit 1; }
# Only the prefix is named: the package finds the engine and OIS itself.
"$cmake" -S "$here/demo" -B "$work/demo" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/demo" --parallel 2 > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
for file in plugins.cfg resources.cfg; do
  [ -s "$work/demo/$file" ] || { echo "no $file beside the demo"; exit 1; }
done
grep -qxF "FileSystem=$work/prefix/share/vantrel/media" "$work/demo/resources.cfg" \
  || { echo "resources.cfg does not name the installed media:"; cat "$work/demo/resources.cfg"; exit 1; }

DEMO="$work/demo/mydemo" DEMO_RUN_FOLDER="$work/demo" PYTHONPATH="$here:$top/tests/e2e" PYTHONDONTWRITEBYTECODE=1 \
  "$top/tests/tools/with-xvfb" "$python" -m unittest -v test_installed_demo
