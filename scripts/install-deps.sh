#!/bin/sh
# Installs the Debian packages Quillmark needs; does nothing when all are there. Runs apt-get as
# root, or through sudo.
# Usage: install-deps.sh [--list] [run|test]
#   run (the default): what building and running the two programs needs (make run)
#   test: that and the tools of the tests and the code checks (make test calls it so)
#   --list: prints the set's packages instead (scripts/measure-setup.py)
set -e
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
set_name=${1:-run}
case $set_name in
run | test) ;;
*) echo "usage: $0 [--list] [run|test]" >&2; exit 2 ;;
esac

# The compiler and the build; the terminal, the renderer (cairo, its font), the collection
# catalog and SHA-256 of files' contents for its fingerprints (OpenSSL's libcrypto); archival
# diskette image formats (libdsk) and gzip-compressed images; mkfs.fat and mtools, which make the
# demo diskette.
packages="build-essential cmake pkg-config libncurses-dev libcairo2-dev libfontconfig-dev
  fonts-dejavu-core libsqlite3-dev libssl-dev libdsk4-dev libdeflate-dev mtools dosfstools"
# The system-call filter that confines the process decoding an archival image.
packages="$packages libseccomp-dev"
if [ "$set_name" = test ]; then
  # GoogleTest and Google Benchmark; clang for the fuzz targets; tmux for the end-to-end tests and
  # the tools they check with; a print server of the tests' own.
  packages="$packages googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev tmux
    poppler-utils groff man-db python3 dpkg-dev file bc strace dialog cups cups-client procps"
  # The browser the collection's page is tested in; libdsk's dsktrans for the archival images.
  packages="$packages chromium libdsk-utils"
  # The Debian policy checker the package is tested with; the code's format and static checks.
  packages="$packages lintian clang-format clang-tidy"
  # The peers the collection catalog's scale benchmark measures it against (bench-catalog-scale.sh):
  # plocate's index of a flat list of the names, and a plain table of them in the sqlite3 shell.
  packages="$packages plocate sqlite3"
fi

if [ "$list" = true ]; then
  echo $packages
  exit 0
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
