#!/usr/bin/env bash
# Installs what is missing, builds the client and the development tools, packs the sample content,
# starts the development servers and runs the client twice for a bounded time: first from an empty
# data directory (it updates from the packaged resource version 1 to version 2 on the server), then
# again on the same directory (nothing left to download). Prints each milestone the client's log
# shows and a summary; stops the servers; exits 0 only when every milestone of both runs was reached.
# Extra arguments go to the client (see build/bin/ardenvale-client --help).
#   RUN_SECONDS   how long each client run lasts (default 8)
#   BUILD_DIR     the build directory (default build)
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ardenvale-client ardenvale-pack ardenvale-devserver

seconds="${RUN_SECONDS:-8}"
run="run"
mkdir -p "$run"
content/pack-sample.sh "$build/bin" "$run/sample"

# The development servers, on ports the system picks; stopped however this script ends.
rm -rf "$run/dev"
# Each resource is answered a quarter of a second late, as over a slow network, so that the update
# window shows its progress for a few frames.
"$build/bin/ardenvale-devserver" --run-dir "$run/dev" --resources "$run/sample/server/res" \
  --resource-delay-ms 250 --client-settings content/settings/development.json >"$run/devserver.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -f "$run/dev/devserver.json" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$run/devserver.log" >&2; echo "run.sh: the development servers did not start" >&2; exit 1; }
  sleep 0.1
done
[ -f "$run/dev/devserver.json" ] || { echo "run.sh: the development servers are not ready after 20 s" >&2; exit 1; }
echo "== $(grep -m1 'ready' "$run/devserver.log")"

# Milestones: a name and the start of the client log line that shows it (after the time stamp and
# "Log: "; the last such line is shown). The first run must update; the second must find nothing to
# download.
first=(
  "configuration|HotFixManager: the update takes over"
  "update plan|HotFixManager: update plan from version 1 to 2"
  "update progress|HotFixWork: "
  "update done|End HitFix!"
  "scripts started|Sample: scripts started on resource version 2"
  "bundle loaded|Sample: bundle sample/panel.prefab loaded"
  "connected|Session: connected to"
  "messages exchanged|Session: messages exchanged:"
  "background download|Sample: background download complete: "
)
second=(
  "configuration|HotFixManager: the update takes over"
  "update plan|HotFixManager: resources are current at version 2: nothing to download"
  "scripts started|Sample: scripts started on resource version 2"
  "bundle loaded|Sample: bundle sample/panel.prefab loaded"
  "connected|Session: connected to"
  "messages exchanged|Session: messages exchanged:"
  "background download|Sample: background download complete: nothing to download"
)

data="$run/persistent"
rm -rf "$data"
missing=0
summary=()

resource_requests() { grep -c '^http: GET /res/' "$run/devserver.log" || true; }

# run_client NUMBER TITLE CLIENT-OPTIONS MILESTONES...
run_client() {
  local number="$1" title="$2" options="$3"
  shift 3
  local log="$run/client-$number.log" before after code reached=0 total=$#
  rm -f "$log"  # the client appends to its log: each run judges its own lines only
  before=$(resource_requests)
  echo "== client run $number ($title), ${seconds}s, data directory $data, log $log"
  set +e
  "$build/bin/ardenvale-client" \
    --streaming-assets "$run/sample/streaming-assets" \
    --resources content/resources \
    --settings "$run/dev/client-settings.json" \
    --persistent "$data" \
    --log "$log" \
    --seconds "$seconds" $options "${EXTRA_ARGS[@]}" >/dev/null 2>"$run/client-$number.stderr"
  code=$?
  set -e
  after=$(resource_requests)
  for m in "$@"; do
    local name="${m%%|*}" pattern="${m#*|}" line
    line="$(grep -F "Log: $pattern" "$log" | tail -n 1 | sed 's/^[0-9:.]* Log: //' || true)"
    if [ -n "$line" ]; then
      printf '   %-20s %s\n' "$name" "${line:0:100}"
      reached=$((reached + 1))
    else
      printf '   %-20s MISSING (no line "%s")\n' "$name" "$pattern"
      missing=$((missing + 1))
    fi
  done
  local errors
  errors=$(grep -c -E '^[0-9:.]* (Error|Exception):' "$log" || true)
  if [ "$code" -ne 0 ]; then
    echo "   the client exited with $code: $(head -c 300 "$run/client-$number.stderr")"
    missing=$((missing + 1))
  fi
  summary+=("$(printf 'run %s  %-28s %d/%d milestones  %3d resource requests  %d error lines  exit %d' \
    "$number" "$title" "$reached" "$total" "$((after - before))" "$errors" "$code")")
}

# The first run writes a frame every tenth of a second; the last one taken while the update window
# showed the download is kept as run/update-window.png.
EXTRA_ARGS=("$@")
rm -rf "$run/frames" "$run/update-window.png"
run_client 1 "empty data directory" "--screenshot $run/frames --screenshot-every 6" "${first[@]}"
frame=$(awk '/Log: Start HitFix!/ {on = 1} /Log: End HitFix!/ {on = 0}
             on && /Log: ardenvale-client: frame written to / {f = $NF} END {print f}' "$run/client-1.log")
if [ -n "$frame" ] && [ -f "$frame" ]; then
  cp "$frame" "$run/update-window.png"
  printf '   %-20s %s (from %s)\n' "update window frame" "$run/update-window.png" "$frame"
else
  printf '   %-20s MISSING (no frame written during the download)\n' "update window frame"
  missing=$((missing + 1))
fi
rm -rf "$run/frames"
run_client 2 "same data directory" "" "${second[@]}"

echo "== summary"
for line in "${summary[@]}"; do echo "   $line"; done
echo "   logs: $run/client-1.log, $run/client-2.log, $run/devserver.log"
if [ "$missing" -ne 0 ]; then
  echo "== $missing milestones missing"
  exit 1
fi
echo "== every milestone reached"
