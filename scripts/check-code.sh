#!/bin/sh
# The code checks of `make test`: clang-format (the style of .clang-format) and clang-tidy (the
# checks of .clang-tidy) over src/, with zero findings. Usage: check-code.sh format|tidy BUILD_DIR
set -u
what=${1:?usage: check-code.sh format|tidy BUILD_DIR}
build=${2:-build}
cd "$(dirname "$0")/.." || exit 1
files=$(git ls-files 'src/*.cpp' 'src/*.h' 2>/dev/null || find src -name '*.cpp' -o -name '*.h')
case $what in
format)
    if ! clang-format --dry-run -Werror $files; then
        echo "check-code: the files above are not in the style of .clang-format."
        echo "  Fix them all with 'make format' (clang-format -i on src/), or one with"
        echo "  'clang-format -i FILE'; for a table laid out by hand, put it between"
        echo "  '// clang-format off' and '// clang-format on' with a comment saying why."
        exit 1
    fi ;;
tidy)
    [ -f "$build/compile_commands.json" ] || { echo "check-code: no $build/compile_commands.json"; exit 1; }
    # The build's GCC options that clang does not know are no finding.
    if ! run-clang-tidy -p "$build" -j "${JOBS:-$(nproc)}" -quiet \
            -extra-arg=-Wno-unknown-warning-option "$PWD/src/.*\.cpp\$" > "$build/clang-tidy.log" 2>&1; then
        grep -E "(warning|error):" -A3 "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g'
        echo "check-code: clang-tidy finds the faults above (the checks of .clang-tidy; the"
        echo "  whole output is in $build/clang-tidy.log). Fix the code; rerun one file with"
        echo "  'clang-tidy -p $build FILE'. Where a check is wrong for one line, mark it with"
        echo "  '// NOLINT(check-name): why'. A function over the size limit is split into steps."
        exit 1
    fi ;;
*) echo "usage: check-code.sh format|tidy BUILD_DIR"; exit 2 ;;
esac
