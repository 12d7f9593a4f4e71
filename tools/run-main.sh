#!/usr/bin/env bash
# Builds the libraries and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-deps.sh"
"$root/tools/build.sh" "$root/build/release" -DTQ_ASSERTIONS=ON
if [ -x "$root/build/release/tools/tqhost" ]; then
  exec "$root/build/release/tools/tqhost" "$root/samples/machine/Mill5.xml" base table
fi
echo "Libraries built in build/release; the host program is not part of this build yet."
