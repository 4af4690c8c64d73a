#!/usr/bin/env bash
# The framework talks to the platform only through the engine layer: no file outside src/engine
# may include an OpenGL, EGL, curl or socket header.
set -euo pipefail
root="$1"
pattern='#\s*include\s*[<"](GL/|GLES|EGL/|epoxy/|curl/|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h|SDL)'
hits=$(grep -rnE "$pattern" "$root/src" "$root/app" --include='*.h' --include='*.cpp' \
        | grep -v "^$root/src/engine/" || true)
if [ -n "$hits" ]; then
  echo "platform headers included above the engine layer:"
  echo "$hits"
  exit 1
fi
echo "layering: ok"
