#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed. As root it
# installs what is missing; otherwise it prints the one apt-get line and fails.
set -euo pipefail

KTR_PACKAGES=(g++ cmake ninja-build pkg-config libpugixml-dev zlib1g-dev
              libgtest-dev libgmock-dev libbenchmark-dev libpng-dev python3 locales)

ktr_missing_packages() {
  local missing=()
  for p in "${KTR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

ktr_ensure_packages() {
  local missing
  missing=$(ktr_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing
  else
    echo "Missing packages. Run as root:"
    echo "  apt-get install -y $missing"
    exit 1
  fi
}
