#!/usr/bin/env bash
# installed_host_test.sh <build-dir> <source-dir> <sample-machine-folder> <build-library-folder>...
# Installs the build into a temporary prefix, moves the build tree's library
# folders out of reach and runs the installed host on the sample machine with
# no library path: the installed copy has to stand alone, and tells nothing
# of the machine it was built on.
set -euo pipefail
build=$1
source=$2
samples=$3
shift 3
folders=()
for d in "$@"; do
  case " ${folders[*]} " in *" $d "*) ;; *) folders+=("$d") ;; esac
done

fail() {
  echo "FAIL: $*"
  exit 1
}

# A run killed before it could restore leaves the folders aside.
for d in "${folders[@]}"; do
  if [ -e "$d.out-of-reach" ] && [ ! -e "$d" ]; then mv "$d.out-of-reach" "$d"; fi
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tq-install.XXXXXX")
moved=()
restore() {
  for d in "${moved[@]}"; do mv "$d.out-of-reach" "$d"; done
  rm -rf "$prefix"
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p'; }
for f in lib/libVelnor.so lib/libtq_named_objects.so lib/libKDXReader.so bin/tqhost; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
  ! readelf -d "$prefix/$f" | grep -q '(RPATH)' || fail "$f carries an RPATH"
done
for f in lib/libVelnor.so lib/libtq_named_objects.so lib/libKDXReader.so; do
  [ "$(runpath "$prefix/$f")" = '$ORIGIN' ] || fail "$f has RUNPATH '$(runpath "$prefix/$f")', not \$ORIGIN"
done
[ "$(runpath "$prefix/bin/tqhost")" = '$ORIGIN/../lib' ] ||
  fail "bin/tqhost has RUNPATH '$(runpath "$prefix/bin/tqhost")', not \$ORIGIN/../lib"

# Source file names (assertions, debug information) are relative to the
# source tree: no module names the folders it was built in. g++ 12 and
# clang 14 write the sanitizers' own source locations unmapped, into
# .rodata: in a sanitized build (TQ_SANITIZED=1) the other sections are read.
folders_of_build=("$source" "$build")
for d in "$source" "$build"; do folders_of_build+=("$(cd "$d" && pwd -P)"); done
scan="$prefix/scanned-module"
for f in lib/libVelnor.so lib/libtq_named_objects.so lib/libKDXReader.so bin/tqhost; do
  if [ "${TQ_SANITIZED:-0}" = 1 ]; then
    objcopy --remove-section=.rodata "$prefix/$f" "$scan"
  else
    cp "$prefix/$f" "$scan"
  fi
  for d in "${folders_of_build[@]}"; do
    if grep -qaF -- "$d" "$scan"; then
      fail "$f names the build machine's folder $d:
$(strings -a "$scan" | grep -F -- "$d" | head -n 5)"
    fi
  done
done
rm -f "$scan"

# The build tree's modules too, so that a plain copy of one stands alone.
for d in "${folders[@]}"; do
  for f in "$d"/lib*.so; do
    [ "$(runpath "$f")" = '$ORIGIN' ] || fail "$f has RUNPATH '$(runpath "$f")', not \$ORIGIN"
  done
done

for d in "${folders[@]}"; do
  mv "$d" "$d.out-of-reach"
  moved+=("$d")
done

status=0
out=$(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/tqhost" "$samples/Mill5.xml" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the installed host ended with status $status:
$out"

expect() {
  grep -qxF -- "$1" <<< "$out" || fail "no line '$1' in:
$out"
}
expect "presentation files: libVelnor.so libKDXReader.so libtq_named_objects.so"
expect "geometry base"
expect "geometry table"
expect "geometry spindle"
expect "  file: $samples/spindle.kdx"
expect "  points: 5"
[ "$(grep -c '^  triangles: ' <<< "$out")" -eq 3 ] || fail "not three meshes in:
$out"
# Every file a saved presentation names lies beside the installed plug-in.
for f in $(sed -n 's/^presentation files: //p' <<< "$out"); do
  [ -f "$prefix/lib/$f" ] || fail "presentation file $f is not installed beside the plug-in"
done
echo "installed host stands alone"
