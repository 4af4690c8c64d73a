#!/usr/bin/env bash
# Installs what is missing, builds the client and runs it on the sample content for a bounded
# time from a fresh data directory. Extra arguments go to the client (see --help).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ardenvale-client

data="run/persistent"
rm -rf "$data"
mkdir -p "$data"
echo "== ardenvale-client: sample content, data directory $data"
set +e
./build/bin/ardenvale-client \
  --streaming-assets content/streaming-assets \
  --resources content/resources \
  --settings content/settings/development.json \
  --persistent "$data" \
  --log run/client.log \
  --seconds 3 "$@"
code=$?
set -e
echo "== ardenvale-client exited with $code (log: run/client.log)"
exit $code
