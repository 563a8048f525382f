#!/bin/sh
# Builds the Debian package as a packager would: a Release build with Debian's compiler and
# hardening flags (dpkg-buildflags), then cpack (stripped binaries, compressed documentation,
# dependencies from dpkg-shlibdeps), then lintian, which must find no error and no warning.
# Usage: scripts/build-package.sh [BUILD_DIR]   (default: build-package); prints the .deb.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-package}
mkdir -p "$build"
log=$build/package.log
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF \
    -DQM_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-$(nproc)}" >> "$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
rm -f "$build"/quillmark_*.deb
(cd "$build" && cpack -G DEB) >> "$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
deb=$(ls "$build"/quillmark_*.deb)
status=0
lintian --fail-on error,warning --info "$deb" > "$build/lintian.log" 2>&1 || status=$?
# Lintian says so when it runs as root, as CI does; that line is no finding.
grep -v "running with root privileges" "$build/lintian.log" >&2 || true
[ "$status" -eq 0 ] || { echo "lintian finds errors or warnings in $deb" >&2; exit 1; }
echo "$deb"
