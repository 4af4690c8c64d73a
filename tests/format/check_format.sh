#!/usr/bin/env bash
# Fails when a C++ source or header under ROOT is not laid out as ROOT/.clang-format says, naming each
# such file with the first lines that differ. Only the files git tracks or would track are read (the
# build folders are ignored).
#
#   check_format.sh ROOT [CLANG_FORMAT]
set -euo pipefail
root=${1:?usage: check_format.sh ROOT [CLANG_FORMAT]}
tool=${2:-clang-format-14}
command -v "$tool" >/dev/null || { echo "check_format: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
[ -f "$root/.clang-format" ] || { echo "check_format: $root has no .clang-format" >&2; exit 2; }
cd "$root"
bad=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue  # deleted but not yet committed
    if ! diff=$("$tool" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -); then
        echo "$diff" | head -n 12
        bad=$((bad + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ "$bad" -ne 0 ]; then
    echo "format: $bad files differ from .clang-format (run $tool -i on them)"
    exit 1
fi
echo "format: ok"
