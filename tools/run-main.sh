#!/usr/bin/env bash
# Does the set-up, builds the libraries, installs them with the host program
# into a prefix under build/ and runs the main job: the installed host on the
# sample machine, with no geometry names, so the machine definition's
# components name them (binary STL, ASCII STL, KDX through the stand-in
# reader library installed beside the plug-in).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-deps.sh"
"$root/tools/build.sh" "$root/build/release" -DTQ_ASSERTIONS=ON
prefix="$root/build/install"
cmake --install "$root/build/release" --prefix "$prefix" > /dev/null
exec "$prefix/bin/tqhost" "$root/samples/machine/Mill5.xml"
