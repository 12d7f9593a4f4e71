#!/usr/bin/env bash
# Builds the libraries and runs the main job: the host program of our own on
# the sample machine, printing its files and the meshes of its three
# geometries (binary STL, ASCII STL, KDX through the stand-in reader library).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-deps.sh"
"$root/tools/build.sh" "$root/build/release" -DTQ_ASSERTIONS=ON
# The host ships its KDX reader library on the library search path.
export LD_LIBRARY_PATH="$root/build/release/platform/kdxreader${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
exec "$root/build/release/tools/tqhost" "$root/samples/machine/Mill5.xml" base table spindle
