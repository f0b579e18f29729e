#!/usr/bin/env bash
# The Debian packages the build and the tests need, installed when missing
# (apt-get update first, then one install). Runs apt-get as root, through
# sudo when started by another user. Does nothing when all are installed.
set -euo pipefail

packages=(g++ make cmake binutils pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev qt6-base-dev libx11-dev libxcb1-dev)
packages+=(clang libclang-rt-dev libomp-dev)  # the fuzz stage: clang, libFuzzer's runtime, clang's OpenMP
packages+=(libc6-dbg)  # the sanitizer stage: symbols of the dynamic loader, so the leak checker
                        # recognises (and ignores) its thread-local-storage blocks

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: missing ${missing[*]}; run as root or install sudo" >&2; exit 1; }
  SUDO=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
