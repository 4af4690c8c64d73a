#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again: when everything is
# present it prints nothing and touches nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold clang lld clang-format-14 pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libcurl4-openssl-dev libunwind-dev rapidjson-dev libcpp-httplib-dev libstb-dev libpugixml-dev
  openssl ca-certificates nginx
  libfreetype-dev fonts-noto-cjk fonts-dejavu-core
  libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libsdl2-dev
  liblua5.4-dev lua-lpeg-dev libprotobuf-dev
  libtinygltf-dev libmeshoptimizer-dev libbullet-dev librecast-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi
echo "setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The tests start their own nginx with a private config on an ephemeral port; the system service the
# package may have started (port 80, /etc/nginx) is never used, so it is stopped.
if [[ " ${missing[*]} " == *" nginx "* ]] && command -v invoke-rc.d >/dev/null; then
  invoke-rc.d nginx stop >/dev/null 2>&1 || true
fi
