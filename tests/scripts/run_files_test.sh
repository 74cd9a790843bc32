#!/usr/bin/env bash
# The run folder's configuration files across configures: made when missing,
# a user's edit left alone while the template stays, made again when the
# template changes, and then an edit kept beside the new file with a warning.
# First the function itself, step by step, in a scratch build tree; then the
# project's own build/run/resources.cfg, configured twice with an edit between.
#
#   run_files_test.sh <source folder> <cmake>
set -u
top=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One configure: the template "value=@VALUE@" filled in with $1, made into
# $work/run/app.cfg. Its messages in $work/said.
cat > "$work/configure.cmake" <<'EOF'
include(${MODULE})
vantrel_keep_run_file(${TEMPLATE} ${CMAKE_BINARY_DIR}/run/app.cfg)
EOF
echo 'value=@VALUE@' > "$work/app.cfg.in"
mkdir -p "$work/tree"
configure() {
  (cd "$work/tree" && "$cmake" -DMODULE="$top/cmake/VantrelRunFiles.cmake" -DTEMPLATE="$work/app.cfg.in" \
    -DVALUE="$1" -P "$work/configure.cmake") > "$work/said" 2>&1 || fail "configure with value $1: $(cat "$work/said")"
}
cfg=$work/tree/run/app.cfg

# step | value filled in | edit made before it ("" none) | the file after | its .edited | its .edited.1 | warned
while IFS='|' read -r step value edit after edited edited1 warned; do
  [ -n "$edit" ] && printf '%s\n' "$edit" >> "$cfg"
  configure "$value"
  got_after=$(tr '\n' '/' < "$cfg")
  got_edited=$( [ -e "$cfg.edited" ] && tr '\n' '/' < "$cfg.edited")
  got_edited1=$( [ -e "$cfg.edited.1" ] && tr '\n' '/' < "$cfg.edited.1")
  got_warned=no
  grep -q "was edited, and its template" "$work/said" && got_warned=yes
  if [ "$got_after|$got_edited|$got_edited1|$got_warned" = "$after|$edited|$edited1|$warned" ]; then
    echo "ok: $step"
  else
    fail "$step: expected [$after|$edited|$edited1|$warned], got [$got_after|$got_edited|$got_edited1|$got_warned]"
    cat "$work/said"
  fi
done <<'EOF'
missing: made|1||value=1/|||no
edited, template unchanged: left alone|1|# mine|value=1/# mine/|||no
edited, template changed: made again, edit kept beside|2||value=2/|value=1/# mine/||yes
unchanged: left alone|2||value=2/|value=1/# mine/||no
template changed, not edited: made again|3||value=3/|value=1/# mine/||no
edited again, template changed: a second copy|4|# again|value=4/|value=1/# mine/|value=3/# again/|yes
EOF

# A file from a build tree older than the kept copies: as made now, kept;
# different, taken for an edit.
for row in "value=5|value=5/||no" "value=0|value=5/|value=0/|yes"; do
  IFS='|' read -r old after edited warned <<< "$row"
  rm -rf "$work/tree" && mkdir -p "$work/tree/run" && echo "$old" > "$cfg"
  configure 5
  got_edited=$( [ -e "$cfg.edited" ] && tr '\n' '/' < "$cfg.edited")
  got_warned=no
  grep -q "was edited, and its template" "$work/said" && got_warned=yes
  if [ "$(tr '\n' '/' < "$cfg")|$got_edited|$got_warned" = "$after|$edited|$warned" ]; then
    echo "ok: older tree with $old"
  else
    fail "older tree with $old: got [$(tr '\n' '/' < "$cfg")|$got_edited|$got_warned]"
  fi
done

# The project's run folder: an edit of resources.cfg survives the next configure.
build=$work/project
if "$cmake" -S "$top" -B "$build" -DBUILD_TESTING=OFF > "$work/said" 2>&1; then
  echo "FileSystem=my/own/media" >> "$build/run/resources.cfg"
  cp "$build/run/resources.cfg" "$work/edited.cfg"
  "$cmake" -S "$top" -B "$build" > "$work/said" 2>&1 || fail "second configure: $(cat "$work/said")"
  if cmp -s "$build/run/resources.cfg" "$work/edited.cfg" && [ -s "$build/run/plugins.cfg" ]; then
    echo "ok: build/run/resources.cfg keeps its edit"
  else
    fail "build/run/resources.cfg after the second configure: $(cat "$build/run/resources.cfg")"
  fi
else
  fail "configuring the project: $(cat "$work/said")"
fi
exit $((failures > 0))
