#!/usr/bin/env bash
# The Debian package of this build: CPack makes it, lintian finds no error in it, it installs
# into a scratch root (dpkg --root), its programs run from the installed paths (a default
# machine is flashed, vortline-module finds the installed SDK), a save into the installed program
# is refused while a personal copy takes it, its man pages render with the
# sections a user looks for, and it removes without leaving a file behind.
# usage: package_test.sh BUILD_DIR SOURCE_DIR; exit 77 (skipped) without root, dpkg or lintian.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
fail() { echo "package-test: FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "package-test: needs root for dpkg --root"; exit 77; }
for tool in cpack dpkg dpkg-deb lintian man; do
  command -v "$tool" >/dev/null || { echo "package-test: needs $tool"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/vortline-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/vortline_*.deb)
echo "package-test: $(basename "$deb"), $(stat -c %s "$deb") bytes"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2; fail "lintian reports errors"; }

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-architecture -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }

bin="$root/usr/bin"
for program in vortline vortline-machine vortline-module; do
  "$bin/$program" --version | grep -q "^$program " || fail "$program --version"
done
"$bin/vortline-module" --help 2>&1 | grep -qF "($root/usr/share/vortline/sdk/)" ||
  fail "the installed vortline-module does not use the installed SDK"

# The default machine, flashed by the installed program.
state="$work/state"
"$build/vortline-fixture" image --size 256K "$work/NEW.ROM" >/dev/null
(cd "$work" && XDG_STATE_HOME="$state" VORTLINE_CHARSET=utf8 "$bin/vortline" NEW.ROM /A \
  >"$work/flash.log" 2>&1) || { cat "$work/flash.log" >&2; fail "the installed vortline did not flash"; }
grep -q 'BIOS Update Completed -Pass' "$work/flash.log" || fail "the update did not report a pass"

# The installed program is the package's: a save of modules into it is refused, by the module
# tool and by the program's own import, with the line that says how to keep a personal copy,
# and the file stays as dpkg put it. The personal copy made as that line says takes the saves.
personal="$work/home/bin/vortline"
mkdir -p "$work/home/bin"
install -m 755 "$bin/vortline" "$personal"
installed=$(sha256sum <"$bin/vortline")
copy_line="install -m 755 $bin/vortline ~/bin/vortline"
"$bin/vortline-module" extract "$bin/vortline" 0 "$work/FIRST.FMF" >/dev/null
status=0
"$bin/vortline-module" insert "$bin/vortline" "$work/FIRST.FMF" >"$work/insert.log" 2>&1 || status=$?
[ "$status" = 3 ] || { cat "$work/insert.log" >&2; fail "insert into the installed program: exit $status, not 3"; }
grep -qF "belongs to the installed package vortline" "$work/insert.log" &&
  grep -qF "$copy_line" "$work/insert.log" || { cat "$work/insert.log" >&2; fail "insert refusal line"; }
status=0
(cd "$work" && XDG_STATE_HOME="$state" VORTLINE_CHARSET=utf8 "$bin/vortline" "/U$personal" \
  >"$work/import.log" 2>&1) || status=$?
[ "$status" != 0 ] || fail "the import into the installed program exited 0"
grep -q 'Error 15' "$work/import.log" && grep -qF "$copy_line" "$work/import.log" ||
  { cat "$work/import.log" >&2; fail "import refusal line"; }
[ "$(sha256sum <"$bin/vortline")" = "$installed" ] || fail "the installed program was changed"
"$bin/vortline-module" insert "$personal" "$work/FIRST.FMF" >/dev/null ||
  fail "the personal copy does not take an inserted module"
"$bin/vortline-module" list "$personal" | grep -q ': 56 modules' ||
  fail "the personal copy does not hold the inserted module"
(cd "$work" && XDG_STATE_HOME="$state" VORTLINE_CHARSET=utf8 "$personal" "/U$bin/vortline" \
  >"$work/copy-import.log" 2>&1) || true  # an import alone ends with the usage text
grep -q 'Module update' "$work/copy-import.log" ||
  { cat "$work/copy-import.log" >&2; fail "the personal copy does not take an import"; }
"$bin/vortline-module" list "$personal" | grep -q ': 55 modules' ||
  fail "the import into the personal copy did not take the installed collection"

# Every man page renders without a warning and has the sections of the shell's conventions;
# vortline(1) names every environment variable the program reads.
for page in vortline vortline-machine vortline-module; do
  file="$root/usr/share/man/man1/$page.1.gz"
  MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err" || fail "man -l $page"
  [ ! -s "$work/$page.err" ] || { cat "$work/$page.err" >&2; fail "man warns about $page(1)"; }
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section" "$work/$page.txt" || fail "$page(1) has no $section section"
  done
done
for variable in $(grep -rhoE 'getenv\("VORTLINE_[A-Z_]+"' "$source"/{driver,run,update,ui,modules,platform,image} |
                  sed 's/.*"\(.*\)"/\1/' | sort -u); do
  grep -q "$variable" "$work/vortline.txt" || fail "vortline(1) does not describe $variable"
done

dpkg --root="$root" -r vortline >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r"; }
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
echo "package-test: PASS"
