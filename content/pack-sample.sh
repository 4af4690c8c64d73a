#!/usr/bin/env bash
# Packs the sample content into OUT with the pack tool of BIN (a build's bin/ folder):
#   OUT/streaming-assets   the packaged assets the client ships with: content/streaming-assets, the
#                          script and asset bundles of resource version 1 and their file list
#   OUT/server/res         resource version 2 as the resource server hands it out (ardenvale-pack publish)
# The script package is content/scripts with the sample game (content/sample/scripts); asset bundles
# are described by content/sample/bundles/bundles.json and, for the 3D world (the scene World in the
# bundle world/world.kestrel, which `ardenvale-client --scene World` opens, and the small scene Camp
# in world/camp.kestrel), by
# content/sample-world/src/bundles.json. What differs between the versions is made
# here: the module Game/Release and the texts release.txt, music.txt and voice.txt. Version 2 marks
# the code bundle Local (it is needed before the game); the other changed bundles are fetched in the
# background. Usage: content/pack-sample.sh BIN OUT [SETTINGS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:?usage: pack-sample.sh BIN OUT [SETTINGS]}"
out="${2:?usage: pack-sample.sh BIN OUT [SETTINGS]}"
settings="${3:-$here/settings/development.json}"
pack="$bin/ardenvale-pack"
[ -x "$pack" ] || { echo "pack-sample.sh: $pack not found (build the target ardenvale-pack)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/stage" "$out/server"

# Version N's resource files in $out/stage/vN/files.
stage_version() {
  local n="$1" dir="$out/stage/v$1"
  mkdir -p "$dir/scripts" "$dir/bundles" "$dir/files"
  cp -r "$here/scripts/." "$dir/scripts/"
  cp -r "$here/sample/scripts/." "$dir/scripts/"
  printf -- '-- Made by pack-sample.sh: the resource version this code bundle belongs to.\nreturn {version = %d}\n' "$n" \
    > "$dir/scripts/Game/Release.lua"
  cp -r "$here/sample/bundles/." "$dir/bundles/"
  # The 3D sample world (content/sample-world/src: glTF models, materials, the scene World) goes
  # into the same bundle description, so that one manifest lists both.
  cp -r "$here/sample-world/src/." "$dir/bundles/"
  python3 - "$here/sample/bundles/bundles.json" "$here/sample-world/src/bundles.json" > "$dir/bundles/bundles.json" <<'PY'
import json, sys
sample, world = (json.load(open(p)) for p in sys.argv[1:3])
sample["bundles"] += world["bundles"]
json.dump(sample, sys.stdout, indent=1)
PY
  printf 'Resource version %d.\n' "$n" > "$dir/bundles/texts/release.txt"
  # Two larger bundles, so that the background download takes a few files and some time.
  for name in music voice; do
    awk -v n="$n" -v name="$name" 'BEGIN { for (i = 1; i <= 4000; i++) printf "%s of version %d, line %d\n", name, n, i }' \
      > "$dir/bundles/texts/$name.txt"
  done
  "$pack" scripts --src "$dir/scripts" --out "$dir/files" --settings "$settings" > "$dir/scripts.out"
  "$pack" bundles --src "$dir/bundles" --out "$dir/files" --settings "$settings" >/dev/null
}

stage_version 1
stage_version 2

# The code bundle's stored name, as the scripts command reports it: "<name> script/lua.bytes: N modules".
code_bundle="$(awk '$2 == "script/lua.bytes:" { print $1 }' "$out/stage/v2/scripts.out")"
[ -n "$code_bundle" ] || { echo "pack-sample.sh: the scripts command did not name the code bundle" >&2; exit 1; }

# Version 1, packaged: the files and their list under the version file's name.
"$pack" publish --dir "$out/stage/v1/files" --res-version 1 --settings "$settings" --out "$out/stage/v1/server" >/dev/null
list="$(cd "$out/stage/v1/server" && ls | grep -E '^[0-9a-f]{32}_1$')"
cp -r "$here/streaming-assets" "$out/streaming-assets"
cp "$out/stage/v1/files/"* "$out/streaming-assets/"
cp "$out/stage/v1/server/$list" "$out/streaming-assets/${list%_1}"

# Version 2, on the server.
"$pack" publish --dir "$out/stage/v2/files" --res-version 2 --local "$code_bundle" --settings "$settings" \
  --out "$out/server/res" >/dev/null
rm -rf "$out/stage"
echo "pack-sample.sh: version 1 packaged in $out/streaming-assets, version 2 published in $out/server/res"
