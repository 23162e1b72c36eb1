#!/usr/bin/env bash
# The test suite for Windows, run under Wine: cross-builds wn7330-tests with the Windows Qt
# (Qt Test included) and GoogleTest from Debian's source, puts the Qt DLLs and plugins beside it,
# and runs it on the Windows platform (on a virtual display of its own) in a Wine prefix of its
# own. Not offscreen: the Windows Qt's offscreen platform finds no fonts at all, so every text
# would measure one em per character and the form's text-fitting tests would test nothing. Prints how many tests ran,
# passed, failed and were skipped (the skipped ones with their reason: pseudo-terminals, which
# Windows does not have). The POSIX-only test files are not in the Windows build (CMakeLists.txt
# says which and why).
#
#   tools/windows/test.sh [GTEST_FILTER]
#
# Needs what tools/windows/setup.sh installs and the Windows Qt (tools/windows/build_qt.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
filter=${1:-*}

tools/windows/setup.sh
qt=$(tools/windows/build_qt.sh | tail -n 1)
[ -f "$qt/.complete" ] || { echo "no Windows Qt" >&2; exit 1; }
[ -f "$qt/bin/Qt6Test.dll" ] || { echo "the Windows Qt has no Qt Test: build it again (build_qt.sh)" >&2; exit 1; }

build=$root/build-windows/tests
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DWN_BUILD_TESTS=ON -DWN_BUILD_BENCH=OFF
cmake --build "$build" -j"${WN_JOBS:-$(nproc)}" --target wn7330-tests wn7330-console
# The Qt the tests import beside them, and the offscreen platform for the programs they start.
tools/windows/deploy.sh "$build/wn7330-tests.exe" "$qt"
mkdir -p "$build/platforms"
cp "$qt/plugins/platforms/qoffscreen.dll" "$build/platforms/"

# shellcheck source=tools/windows/wine_lib.sh
source "$here/wine_lib.sh"
wine_display 1920x1080
wine_prefix
report=$work/report.xml
rc=0
# Wine passes no QT_* variable on to Windows programs: the platform goes on the command line.
(cd "$build" && timeout 1800 wine wn7330-tests.exe -platform windows --gtest_filter="$filter" \
  --gtest_output="xml:$(winepath -w "$report")" 2>&1 | tr -d '\r') >"$work/out.txt" || rc=$?
tail -n 30 "$work/out.txt"
if [ ! -s "$report" ]; then
  echo "the test program wrote no report (exit $rc)" >&2
  exit 1
fi
python3 - "$report" <<'PY'
import re, sys, xml.etree.ElementTree as ET
# Failure messages may quote received bytes that are not valid in XML: read leniently.
raw = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
raw = re.sub(r"[\x00-\x08\x0b\x0c\x0e-\x1f]", "?", raw)
root = ET.fromstring(raw)
ran = passed = failed = skipped = 0
reasons = {}
for case in root.iter("testcase"):
    if case.get("status") == "notrun":
        continue
    ran += 1
    if case.find("failure") is not None:
        failed += 1
    elif case.get("result") == "skipped" or case.find("skipped") is not None:
        skipped += 1
        s = case.find("skipped")
        why = (s.get("message") if s is not None else "") or "?"
        reasons.setdefault(why.strip().splitlines()[-1], []).append(case.get("classname") + "." + case.get("name"))
    else:
        passed += 1
print(f"Windows test suite under Wine: {ran} ran, {passed} passed, {failed} failed, {skipped} skipped")
for why, names in sorted(reasons.items()):
    print(f"  skipped ({why}): {', '.join(sorted(names))}")
sys.exit(1 if failed else 0)
PY
