#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# libboost-dev carries the header-only parts (Format, PropertyTree's XML
# parser for the host program, ...); readelf and strings for the install test
# come with g++ (binutils).
# --fuzz: also clang with libFuzzer and its sanitizer and OpenMP runtimes
# (libomp-14-dev carries libomp's Archer tool for the ThreadSanitizer build).
set -euo pipefail
pkgs=(g++ cmake ninja-build make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libboost-dev libboost-date-time-dev libboost-stacktrace-dev)
if [ "${1:-}" = "--fuzz" ]; then
  pkgs+=(clang-14 libclang-rt-14-dev libomp-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
