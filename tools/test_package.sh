#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a temporary root and starts
# the installed program from there (offscreen): it must find its skin and its pictures beside
# its real path when started through the launcher on the PATH.
set -euo pipefail
build=${1:?build folder}
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb") $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for need in libqt6serialport6 libqt6widgets6 qt6-qpa-plugins fonts-wqy-microhei; do
  grep -q "$need" <<<"$depends" || { echo "FAIL: Depends lacks $need"; exit 1; }
done

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/wn7330-console usr/bin/wn7330-sim usr/lib/wn7330-console/1.she \
         usr/lib/wn7330-console/wn7330-picture-turns \
         usr/share/applications/wn7330-console.desktop usr/share/icons/hicolor/48x48/apps/wn7330-console.png \
         usr/share/doc/wn7330-console/README.md usr/share/doc/wn7330-console/copyright \
         usr/share/doc/wn7330-console/changelog.gz usr/share/doc/wn7330-console/docs/window.png \
         usr/share/doc/wn7330-console/guide/index.html usr/share/doc/wn7330-console/guide/getting-a-module.html \
         usr/share/doc/wn7330-console/guide/troubleshooting.html \
         usr/share/man/man1/wn7330-console.1.gz usr/share/man/man1/wn7330-sim.1.gz \
         usr/share/man/zh_CN/man1/wn7330-console.1.gz \
         usr/share/doc/wn7330-console/guide/scripts.html usr/share/doc/wn7330-console/guide/script-language.html \
         usr/share/doc/wn7330-console/guide/commands.html \
         usr/share/metainfo/org.wn7330.console.metainfo.xml; do
  [ -e "$root/$f" ] || { echo "FAIL: $f missing from the package"; exit 1; }
done
ls "$root"/usr/lib/wn7330-console/images/* >/dev/null 2>&1 || { echo "FAIL: no pictures in the package"; exit 1; }

out=$(cd "$work" && QT_QPA_PLATFORM=offscreen "$root/usr/bin/wn7330-console" --report-startup 2>/dev/null)
echo "$out"
grep -qx "program dir: $root/usr/lib/wn7330-console" <<<"$out" || { echo "FAIL: program dir"; exit 1; }
grep -qx "skin: applied" <<<"$out" || { echo "FAIL: skin not applied"; exit 1; }
grep -qx "picture: shown" <<<"$out" || { echo "FAIL: no picture shown"; exit 1; }
# The example scripts the guide and the manual page point to.
for example in "$(dirname "$0")"/../docs/examples/*.at; do
  [ -f "$root/usr/share/doc/wn7330-console/docs/examples/$(basename "$example")" ] \
    || { echo "FAIL: $example is not in the package"; exit 1; }
done
# The manual pages read without complaint from man itself.
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/zh_CN/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: $(basename "$page"): $warnings"; exit 1; }
done
# ...and the English ones where the terminal has no Chinese (LANG=C): nothing lost, no warning.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: $(basename "$page") under LANG=C: $warnings"; exit 1; }
done

# Software centres: the metainfo validates (offline: the screenshots are not fetched), and names
# the desktop file the package installs.
command -v appstreamcli >/dev/null || { echo "FAIL: appstreamcli missing (tools/setup.sh --test installs it)"; exit 1; }
metainfo="$root/usr/share/metainfo/org.wn7330.console.metainfo.xml"
# Clean means no finding at all: pedantic ones alone still count as "successful".
validation=$(appstreamcli validate-tree --pedantic --no-net --explain "$root" 2>&1) || { echo "$validation"; echo "FAIL: AppStream metainfo"; exit 1; }
echo "$validation"
grep -qx '.*Validation was successful\.' <<<"$validation" || { echo "FAIL: AppStream findings"; exit 1; }
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$root/usr/share/applications/$launchable" ] || { echo "FAIL: metainfo names $launchable, not installed"; exit 1; }

# lintian: no errors and no warnings; the pedantic and informational findings are shown (their
# reasons are in packaging/lintian.md).
command -v lintian >/dev/null || { echo "FAIL: lintian missing (tools/setup.sh --test installs it)"; exit 1; }
findings=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) \
  || { echo "$findings"; echo "FAIL: lintian"; exit 1; }
echo "$findings"
# Built with the hardening flags, without the compiler's notes, no empty folder: none of these
# informational tags either.
if grep -E 'hardening-|binary-has-unneeded-section|package-contains-empty-directory' <<<"$findings"; then
  echo "FAIL: lintian hardening, section or empty-folder findings"; exit 1
fi
echo "package check passed"
