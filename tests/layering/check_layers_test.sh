#!/usr/bin/env bash
# Shows that check_layers.sh fails for every rule it states: a small clean tree passes, and a fresh
# copy with one planted violation fails with the rule's message naming the offending file, and with
# nothing else reported; given the repository root, also a copy of the real tree with planted files.
# Unusable roots are refused with exit status 2.
#
#   check_layers_test.sh [REPOSITORY]
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() {
    mkdir -p "$(dirname "$1")"
    cat >"$1"
}

# Three engine facilities and four framework modules: update includes ui and common, ui and net
# include common, the app includes update and net. Each module uses its own detail/ headers.
make_tree() {
    local r=$1
    put "$r/src/CMakeLists.txt" <<'EOF'
# facilities first, then modules
set(ARDENVALE_SRC_MODULES
  engine/core engine/render engine/ui
  common ui update net)
EOF
    put "$r/src/engine/core/CMakeLists.txt" <<<'ardenvale_module(engine_core SOURCES Log.cpp DEPS Threads::Threads)'
    put "$r/src/engine/core/Log.h" <<<'#pragma once'
    # <net/if.h> is a system header, not the framework module net.
    put "$r/src/engine/core/Log.cpp" <<'EOF'
#include "engine/core/Log.h"
#include <net/if.h>
#include <sys/socket.h>
#include <openssl/evp.h>
EOF
    put "$r/src/engine/render/CMakeLists.txt" <<'EOF'
ardenvale_module(engine_render
  SOURCES Camera.cpp
  DEPS engine_core
  PRIVATE_DEPS PkgConfig::EPOXY)
EOF
    put "$r/src/engine/render/Camera.h" <<<'#pragma once'
    put "$r/src/engine/render/detail/Batch.h" <<<'#pragma once'
    put "$r/src/engine/render/Camera.cpp" <<'EOF'
#include "engine/render/Camera.h"

#include <epoxy/gl.h>

#include "detail/Batch.h"
#include "engine/core/Log.h"
EOF
    put "$r/src/engine/ui/CMakeLists.txt" <<<'ardenvale_module(engine_ui SOURCES Canvas.cpp DEPS engine_core engine_render)'
    put "$r/src/engine/ui/Canvas.h" <<<'#include "engine/render/Camera.h"'
    put "$r/src/engine/ui/detail/Layout.h" <<<'#pragma once'
    put "$r/src/engine/ui/Canvas.cpp" <<'EOF'
#include "engine/ui/Canvas.h"
#include "engine/ui/detail/Layout.h"
#include <SDL2/SDL.h>
EOF
    put "$r/src/common/CMakeLists.txt" <<<'ardenvale_module(common SOURCES L.cpp DEPS engine_core)'
    put "$r/src/common/L.h" <<'EOF'
#pragma once
// #include <GL/gl.h> was needed once; a commented-out include is not an include.
#include <string>
EOF
    put "$r/src/common/L.cpp" <<'EOF'
#include "common/L.h"
#include "engine/core/Log.h"
EOF
    put "$r/src/ui/CMakeLists.txt" <<<'ardenvale_module(ui SOURCES Button.cpp DEPS engine_ui common)'
    put "$r/src/ui/Button.h" <<<'#include "common/L.h"'
    put "$r/src/ui/detail/Spring.h" <<<'#pragma once'
    put "$r/src/ui/Button.cpp" <<'EOF'
#include "ui/Button.h"
#include "ui/detail/Spring.h"
#include "engine/ui/Canvas.h"
EOF
    put "$r/src/update/CMakeLists.txt" <<'EOF'
# The updater.
ardenvale_module(update
  SOURCES HotFix.cpp
  DEPS common ui)
EOF
    put "$r/src/update/HotFix.h" <<<'#include "ui/Button.h"'
    put "$r/src/update/HotFix.cpp" <<'EOF'
#include "update/HotFix.h"
#include "common/L.h"
EOF
    put "$r/src/net/CMakeLists.txt" <<'EOF'
ardenvale_module(net_wire SOURCES detail/Wire.cpp DEPS engine_core)
ardenvale_module(net SOURCES Socket.cpp DEPS net_wire)
target_link_libraries(net PRIVATE common)
EOF
    put "$r/src/net/detail/Wire.h" <<<'#pragma once'
    put "$r/src/net/detail/Wire.cpp" <<<'#include "net/detail/Wire.h"'
    put "$r/src/net/Socket.h" <<<'#pragma once'
    put "$r/src/net/Socket.cpp" <<'EOF'
#include "net/Socket.h"
#include "detail/Wire.h"
#include "../common/L.h"
EOF
    put "$r/app/CMakeLists.txt" <<'EOF'
ardenvale_module(client_app SOURCES Main.cpp DEPS update net engine_render)
add_executable(client main.cpp)
target_link_libraries(client PRIVATE client_app)
EOF
    put "$r/app/Options.h" <<<'#pragma once'
    put "$r/app/Main.cpp" <<'EOF'
#include "Options.h"
#include "net/Socket.h"
#include "update/HotFix.h"
EOF
}

fail() {
    echo "FAIL $1: $2"
    echo "$3" | sed 's/^/    | /'
    failures=$((failures + 1))
}

run_check() {
    set +e
    out=$("$check" "$1" 2>&1)
    rc=$?
    set -e
}

# The clean tree passes and prints its graph leaf first.
make_tree "$work/clean"
run_check "$work/clean"
if [ $rc -ne 0 ] || ! grep -qx 'layering: ok' <<<"$out"; then
    fail clean "expected the clean tree to pass" "$out"
fi
graph=$(grep -E '^  [a-z/]+ ->' <<<"$out" || true)
expected_graph='  common -> (nothing)
  ui -> common
  update -> common ui
  net -> common'
[ "$graph" = "$expected_graph" ] || fail clean "unexpected module graph" "$out"

# plant NAME COUNT FILE LINE MESSAGE...: appends LINE to FILE (a source or a CMakeLists.txt) in a
# fresh tree and expects exit status 1, COUNT violations and one output line holding every MESSAGE.
plant() {
    local name=$1 count=$2 file=$3 line=$4
    shift 4
    tree="$work/$name"
    make_tree "$tree"
    echo "$line" >>"$tree/$file"
    run_check "$tree"
    if [ $rc -ne 1 ]; then
        fail "$name" "expected exit status 1, got $rc" "$out"
        return
    fi
    grep -qx "layering: $count violation(s)" <<<"$out" || fail "$name" "expected $count violation(s)" "$out"
    local hits=$out message
    for message in "$@"; do
        hits=$(grep -F -- "$message" <<<"$hits" || true)
    done
    [ -n "$hits" ] || fail "$name" "expected a line with: $*" "$out"
}

# 1. Engine files include no framework header, by any spelling; engine targets link no framework one.
plant engine-quoted 1 src/engine/render/Camera.cpp '#include "common/L.h"' \
    'engine file includes a framework header: src/engine/render/Camera.cpp:7 includes "common/L.h"'
plant engine-relative 1 src/engine/core/Log.cpp '#include "../../ui/Button.h"' \
    'engine file includes a framework header: src/engine/core/Log.cpp:5 includes "../../ui/Button.h"'
plant engine-angle 1 src/engine/ui/Canvas.h '#  include <update/HotFix.h>' \
    'engine file includes a framework header: src/engine/ui/Canvas.h:2 includes <update/HotFix.h>'
plant engine-links 1 src/engine/ui/CMakeLists.txt 'target_link_libraries(engine_ui PRIVATE Freetype::Freetype common)' \
    'engine target lists a framework target: engine_ui links common in src/engine/ui/CMakeLists.txt'

# 2. Framework files (and the app) include no platform header, and their targets link no platform
# library.
while read -r header kind; do
    plant "platform-${header//\//-}" 1 src/ui/Button.cpp "#include <$header>" \
        "framework file includes a platform header ($kind): src/ui/Button.cpp:4 includes <$header>"
done <<'EOF'
GL/gl.h OpenGL
GLES3/gl3.h GLES
EGL/egl.h EGL
epoxy/gl.h epoxy
SDL2/SDL.h SDL
SDL.h SDL
curl/curl.h curl
sys/socket.h socket
netinet/in.h socket
arpa/inet.h socket
netdb.h socket
openssl/evp.h OpenSSL
EOF
plant platform-app 1 app/Main.cpp '# include "openssl/hmac.h"' \
    'framework file includes a platform header (OpenSSL): app/Main.cpp:4 includes "openssl/hmac.h"'
plant platform-header 1 src/common/L.h '#include <curl/curl.h>' \
    'framework file includes a platform header (curl): src/common/L.h:4 includes <curl/curl.h>'
plant platform-link 1 src/net/CMakeLists.txt 'target_link_libraries(net PRIVATE OpenSSL::Crypto)' \
    'framework target links a platform library: net links OpenSSL::Crypto in src/net/CMakeLists.txt'
plant platform-app-link 2 app/CMakeLists.txt 'target_link_libraries(client PRIVATE PkgConfig::SDL2 -lcurl)' \
    'framework target links a platform library: client links PkgConfig::SDL2 in app/CMakeLists.txt'
grep -qF 'framework target links a platform library: client links -lcurl in app/CMakeLists.txt' <<<"$out" ||
    fail platform-app-link "expected -lcurl reported too" "$out"

# 3. A detail/ header is private to its module, engine facility or framework module alike.
plant detail-engine 1 src/engine/ui/Canvas.cpp '#include "engine/render/detail/Batch.h"' \
    'file includes a header private to src/engine/render: src/engine/ui/Canvas.cpp:4 includes "engine/render/detail/Batch.h"'
plant detail-relative 1 src/engine/ui/Canvas.cpp '#include "../render/detail/Batch.h"' \
    'file includes a header private to src/engine/render: src/engine/ui/Canvas.cpp:4'
plant detail-framework 1 src/update/HotFix.cpp '#include "ui/detail/Spring.h"' \
    'file includes a header private to src/ui: src/update/HotFix.cpp:3 includes "ui/detail/Spring.h"'
plant detail-app 1 app/Main.cpp '#include "net/detail/Wire.h"' \
    'file includes a header private to src/net: app/Main.cpp:4 includes "net/detail/Wire.h"'

# 4. The framework modules form no cycle, and what a module includes it lists in its DEPS.
plant cycle-include 3 src/common/L.h '#include "update/HotFix.h"' \
    'framework modules form a cycle: common -> update -> common'
grep -qF '    common -> update: src/common/L.h:4 includes "update/HotFix.h"' <<<"$out" ||
    fail cycle-include "expected the edge's include line under the cycle" "$out"
grep -qF 'framework modules form a cycle: common -> update -> ui -> common' <<<"$out" ||
    fail cycle-include "expected the cycle through ui" "$out"
grep -qF 'module common includes a header of update but no target in src/common/CMakeLists.txt' <<<"$out" ||
    fail cycle-include "expected the undeclared include" "$out"
plant cycle-deps 2 src/common/CMakeLists.txt 'target_link_libraries(common PUBLIC update)' \
    'framework modules form a cycle: common -> update -> common'
grep -qF '    common -> update: listed in the DEPS of common in src/common/CMakeLists.txt' <<<"$out" ||
    fail cycle-deps "expected the DEPS entry under the cycle" "$out"
grep -qE '^  common -> \[update\]$' <<<"$out" || fail cycle-deps "expected the DEPS-only edge in the graph" "$out"
plant undeclared 1 src/net/Socket.cpp '#include "ui/Button.h"' \
    "module net includes a header of ui but no target in src/net/CMakeLists.txt lists one of ui's:" \
    'src/net/Socket.cpp:4 includes "ui/Button.h"'

# Given the repository, the same rules fail on a copy of the real tree with one new file per rule.
if [ $# -ge 1 ]; then
    real="$work/real"
    mkdir -p "$real"
    cp -r "$1/src" "$real/src"
    [ ! -d "$1/app" ] || cp -r "$1/app" "$real/app"
    echo '#include "launch/LaunchMono.h"' >"$real/src/engine/core/Planted.cpp"
    echo '#include <GL/gl.h>' >"$real/src/update/Planted.cpp"
    echo '#include "engine/net/detail/Transfer.h"' >"$real/src/launch/Planted.cpp"
    echo '#include "launch/LaunchMono.h"' >"$real/src/common/Planted.cpp"
    run_check "$real"
    [ $rc -eq 1 ] || fail real-tree "expected exit status 1, got $rc" "$out"
    for message in \
        'engine file includes a framework header: src/engine/core/Planted.cpp:1' \
        'framework file includes a platform header (OpenGL): src/update/Planted.cpp:1' \
        'file includes a header private to src/engine/net: src/launch/Planted.cpp:1' \
        'framework modules form a cycle: common -> ' \
        '    common -> launch: src/common/Planted.cpp:1 includes "launch/LaunchMono.h"'; do
        grep -qF -- "$message" <<<"$out" || fail real-tree "expected a line with: $message" "$out"
    done
fi

# Roots that cannot be checked are refused with a reason.
refuse() {
    local name=$1 message=$2
    run_check "$work/$name"
    if [ $rc -ne 2 ] || ! grep -qF -- "$message" <<<"$out"; then
        fail "$name" "expected exit status 2 and: $message" "$out"
    fi
}
mkdir -p "$work/no-src"
refuse no-src "has no src/ folder"
make_tree "$work/no-list"
echo 'add_subdirectory(common)' >"$work/no-list/src/CMakeLists.txt"
refuse no-list "does not set ARDENVALE_SRC_MODULES"
make_tree "$work/lost-module"
rm "$work/lost-module/src/net/CMakeLists.txt"
refuse lost-module "the listed module src/net has no CMakeLists.txt"

if [ $failures -ne 0 ]; then
    echo "$failures layering check case(s) failed"
    exit 1
fi
echo "every layering rule catches its planted violation"
