#!/bin/sh
# Applies .clang-format to the C++ sources in place (src/ sim/ tests/ bench/ and the tools'
# programs). With --check it changes nothing and lists the files that would change.
set -eu
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
command -v "$fmt" >/dev/null || { echo "clang-format not found (apt-get install clang-format)" >&2; exit 2; }
files=$(find src sim tests bench -name '*.cpp' -o -name '*.h' | sort; ls tools/*.cpp 2>/dev/null || true)
if [ "${1:-}" = "--check" ]; then
  status=0
  for f in $files; do
    "$fmt" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || { echo "$f"; status=1; }
  done
  exit $status
fi
# shellcheck disable=SC2086
"$fmt" --style=file -i $files
