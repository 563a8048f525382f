#!/bin/sh
# Installs into a temporary prefix and runs the installed program; builds the Debian package,
# checks its files and runs the program unpacked from it.
# Usage: test_install.sh BUILD_DIR
set -eu
build=${1:?usage: test_install.sh BUILD_DIR}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" > /dev/null
"$tmp/prefix/bin/quillmark" --version | grep -q "^quillmark 4.0"
"$tmp/prefix/bin/quillmark-render" --help > /dev/null
for f in share/man/man1/quillmark.1 share/doc/quillmark/qm4.txt share/doc/quillmark/README.md \
         share/doc/quillmark/examples/EPSON9.CFG share/doc/quillmark/examples/EPSON24.CFG; do
  [ -f "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
echo "ok: installed into a prefix"

# The package, built from the same build tree into a directory of its own.
(cd "$build" && cpack -G DEB -B "$tmp/deb" > "$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/deb/quillmark_*.deb)
dpkg-deb -c "$deb" > "$tmp/files"
for f in ./usr/bin/quillmark ./usr/bin/quillmark-render ./usr/share/man/man1/quillmark.1 \
         ./usr/share/doc/quillmark/qm4.txt ./usr/share/doc/quillmark/examples/EPSON9.CFG; do
  grep -q " $f\$" "$tmp/files" || { echo "not in the package: $f"; cat "$tmp/files"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libncursesw6 || { echo "no ncurses dependency"; exit 1; }
dpkg-deb -x "$deb" "$tmp/root"
"$tmp/root/usr/bin/quillmark" --version | grep -q "^quillmark 4.0"
echo "ok: $(basename "$deb") holds the program, which starts"
