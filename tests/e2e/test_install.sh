#!/bin/sh
# Installs into a temporary prefix and runs the installed program; builds the Debian package as
# a packager would (scripts/build-package.sh, which runs lintian: no error, no warning), checks
# what policy asks of its files and runs the program unpacked from it.
# Usage: test_install.sh BUILD_DIR
set -eu
build=${1:?usage: test_install.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" > /dev/null
"$tmp/prefix/bin/quillmark" --version | grep -q "^quillmark 4.0"
"$tmp/prefix/bin/quillmark-render" --help > /dev/null
for f in share/man/man1/quillmark.1.gz share/man/man1/quillmark-render.1.gz \
         share/doc/quillmark/qm4.txt share/doc/quillmark/README.md \
         share/doc/quillmark/copyright share/doc/quillmark/changelog.gz \
         share/doc/quillmark/examples/EPSON9.CFG share/doc/quillmark/examples/EPSON24.CFG; do
  [ -f "$tmp/prefix/$f" ] || fail "not installed: $f"
done
MANWIDTH=80 man -l "$tmp/prefix/share/man/man1/quillmark.1.gz" | grep -q "REPORTING BUGS" ||
  fail "the compressed man page does not read"
echo "ok: installed into a prefix"

deb=$(JOBS=4 "$src/scripts/build-package.sh" "$tmp/package") || fail "the package build or lintian failed"
# The packager's Release build (warnings not errors there) is free of warnings all the same.
if grep "warning:" "$tmp/package/package.log"; then fail "the Release build warns"; fi
dpkg-deb -c "$deb" > "$tmp/files"
for f in ./usr/bin/quillmark ./usr/bin/quillmark-render ./usr/share/man/man1/quillmark.1.gz \
         ./usr/share/man/man1/quillmark-render.1.gz ./usr/share/doc/quillmark/copyright \
         ./usr/share/doc/quillmark/changelog.gz ./usr/share/doc/quillmark/qm4.txt \
         ./usr/share/doc/quillmark/examples/EPSON9.CFG; do
  grep -q " $f\$" "$tmp/files" || { cat "$tmp/files"; fail "not in the package: $f"; }
done
dpkg-deb -f "$deb" Depends | grep -q "libncursesw6 (>= " || fail "no versioned ncurses dependency from dpkg-shlibdeps"
dpkg-deb -f "$deb" Description | awk 'length($0) > 80 { bad = 1 } END { exit bad }' ||
  fail "a description line is longer than 80 characters"
dpkg-deb -x "$deb" "$tmp/root"
for program in quillmark quillmark-render; do
  file "$tmp/root/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
done
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$tmp/root/usr/share/doc/quillmark/copyright" || fail "the copyright file is not machine-readable"
# The package's copyright holds the licence of the source tree.
sed -n '/^ Permission/,$p' "$tmp/root/usr/share/doc/quillmark/copyright" |
  sed 's/^ //; s/^\.$//' > "$tmp/licence"
sed -n '/^Permission/,$p' "$src/LICENSE" | cmp -s - "$tmp/licence" || fail "the copyright file's licence is not LICENSE's"
"$tmp/root/usr/bin/quillmark" --version | grep -q "^quillmark 4.0"
echo "ok: $(basename "$deb") follows policy (lintian clean), holds the program, which starts"
