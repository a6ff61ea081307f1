# Shared by scripts/test and scripts/run: install missing packages, configure and build.
set -euo pipefail
EC_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
EC_BUILD="${EC_BUILD:-$EC_ROOT/build}"

ec_install_packages() {
  local missing=() pkg
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$EC_ROOT/scripts/packages.txt"
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

ec_build() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$EC_ROOT" -B "$EC_BUILD" -G Ninja "${launcher[@]}" >/dev/null
  cmake --build "$EC_BUILD" -j "$(nproc)"
}
