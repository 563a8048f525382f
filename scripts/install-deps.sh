#!/bin/sh
# Installs the Debian packages Quillmark needs to build, run and test; does nothing when all are
# there. Runs apt-get as root, or through sudo.
set -e
packages="build-essential cmake pkg-config libncurses-dev googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-dev tmux mtools dosfstools libcairo2-dev libfontconfig-dev fonts-dejavu-core poppler-utils
  groff man-db python3 dpkg-dev file bc strace dialog cups cups-client procps"
# The collection catalog, and the browser its page is tested in.
packages="$packages libsqlite3-dev chromium"
# Archival diskette image formats (libdsk, and its dsktrans for the tests), gzip-compressed images.
packages="$packages libdsk4-dev libdsk-utils libdeflate-dev"
# SHA-256 of files' contents for the catalog's fingerprints (OpenSSL's libcrypto).
packages="$packages libssl-dev"
# The system-call filter that confines the process decoding an archival image.
packages="$packages libseccomp-dev"
# The Debian policy checker the package is tested with; the code's format and static checks.
packages="$packages lintian clang-format clang-tidy"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
