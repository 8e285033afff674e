#!/usr/bin/env bash
# Builds the Debian package from build/, unpacks it into a throwaway root, checks what it
# holds and declares, sets up a program folder with the packaged qordb and starts the
# packaged qor on a virtual screen through the login panel. Skipped without dpkg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "package-test: skipped (no dpkg tools)"
  exit 0
fi
work=$(mktemp -d /tmp/qor-package.XXXXXX)
xvfb_pid= qor_pid=
cleanup() {
  [ -n "$qor_pid" ] && kill "$qor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/qorvena_*.deb)
dpkg-deb -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
for f in usr/bin/qor usr/bin/qordb usr/bin/qorreport usr/share/applications/qorvena.desktop usr/share/icons/hicolor/scalable/apps/qorvena.svg; do
  [ -e "$work/root/$f" ] || fail "$f is not in the package"
done
for d in print Help; do
  if [ -d "$root/$d" ]; then
    [ -d "$work/root/usr/share/qorvena/$d" ] || fail "$d/ is not in the package"
  fi
done
grep -q '^Categories=Office;' "$work/root/usr/share/applications/qorvena.desktop" || fail "desktop entry not in Office"
# The packaged (stripped) program still carries its version for the update check.
grep -aq "QOR-FILEVERSION=$version" "$work/root/usr/bin/qor" || fail "qor does not carry version $version"
# Every declared dependency is a package this machine has, so the list is real.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g' | while read -r p; do
  [ -z "$p" ] || dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fail "declared dependency $p is not installed"
done

folder="$work/folder"
mkdir -p "$folder"
printf 'package-test-1\n' | "$work/root/usr/bin/qordb" init "$folder" --driver sqlite --password-stdin >/dev/null \
  && "$work/root/usr/bin/qordb" demo "$folder" >/dev/null || fail "packaged qordb could not set up a program folder"

# The packaged qorreport, with the packaged templates, writes a report and an export of the demo year.
usage=$("$work/root/usr/bin/qorreport" --help) || fail "qorreport --help"
grep -q '^usage: qorreport DIR' <<<"$usage" || fail "qorreport --help gives no usage"
year=$(date +%Y)
printf 'package-test-1\n' | "$work/root/usr/bin/qorreport" "$folder" --login admin --password-stdin --year "$year" \
  --report predpoklady --pdf "$work/predpoklady.pdf" >/dev/null || fail "packaged qorreport could not write a report"
[ -s "$work/predpoklady.pdf" ] || fail "qorreport wrote no report"
if command -v pdftotext >/dev/null; then
  text=$(pdftotext "$work/predpoklady.pdf" -) || fail "the report is no PDF"
  grep -q 'Předpoklad' <<<"$text" || fail "the report has no title"
fi
printf 'package-test-1\n' | "$work/root/usr/bin/qorreport" "$folder" --login admin --password-stdin --year "$year" \
  --export pr --xlsx "$work/predpoklad.xlsx" >/dev/null || fail "packaged qorreport could not write an export"
[ -s "$work/predpoklad.xlsx" ] || fail "qorreport wrote no workbook"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
# Started from the home folder as the menu does: the set-up ~/Qorvena is taken.
mkdir -p "$work/home"
mv "$folder" "$work/home/Qorvena"
(cd "$work/home" && HOME="$work/home" DISPLAY=$display QOR_UNATTENDED=1 exec "$work/root/usr/bin/qor") \
  2>"$work/qor.err" &
qor_pid=$!
export DISPLAY=$display
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Qorvena$' | head -n 1) \
  || { cat "$work/qor.err" >&2; fail "the login panel did not show"; }
sleep 1
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool type --delay 20 'admin'
xdotool key Tab
xdotool type --delay 20 'package-test-1'
xdotool key Return
# Logged in: the small login panel gives way to the working layout.
logged_in=0
for _ in $(seq 60); do
  width=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  if [ "${width:-0}" -ge 900 ]; then logged_in=1; break; fi
  sleep 0.5
done
if [ "$logged_in" != 1 ]; then
  cat "$work/qor.err" >&2
  import -display "$display" -window root "$build/package-test.png" 2>/dev/null || true
  fail "login in the packaged program failed (screen in $build/package-test.png)"
fi
if grep -q '^QOR: ' "$work/qor.err"; then
  cat "$work/qor.err" >&2
  fail "the packaged program reported a message"
fi
kill -0 "$qor_pid" || fail "the packaged program ended"
echo "package-test: qorvena $version packaged, unpacked, set up, reported and logged in"
