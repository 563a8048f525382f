#!/bin/bash
# make run's closing words: "Nothing was printed" after a session that printed nothing (Quit
# alone sends the printer clean-up to the demo's printer file), the printer file after one that
# printed, whose preview command works as printed, and "Nothing was printed" again for a later
# session without a Print. Both programs are in one folder of the build tree, as installed.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
render=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_expect_eq "$(dirname "$render")" "$(dirname "$program")" "the folder of quillmark-render"

# A build folder of the test's own, so that the demo's files are the test's, holding what the
# build tree's folder holds.
build="$E2E_TMP/build"
mkdir -p "$build"
for name in quillmark quillmark-render; do ln -s "$(dirname "$program")/$name" "$build/$name"; done

session() {  # the keys of one session, then Quit; prints the closing words
    e2e_start sh "$root/scripts/run-demo.sh" "$build"
    e2e_wait_for "Read disk in drive A" 3
    for key in "$@"; do
        e2e_send "$key"
        if [ "$key" = r ]; then  # the sample configuration asks for a volume name
            e2e_wait_for "Enter Volume name"
            e2e_send Enter
            e2e_wait_for "Volume: WORKDISK"
        fi
        e2e_wait_for "Read disk in drive A" 3
    done
    e2e_send q
    e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of make run"
    E2E_TIMEOUT=3 e2e_wait_for "$demo_text"
    [ "$(e2e_screen | grep -c -e "Nothing was printed" -e "The labels printed")" = 1 ] ||
        e2e_fail "make run said more than one thing"
    e2e_tmux capture-pane -p -J -t e2e > "$E2E_TMP/closing"  # a long line joined again
    e2e_tmux kill-server 2> /dev/null
    rm -f "$E2E_TMP/exit-code" "$E2E_TMP/started"
}

demo_text="Nothing was printed; Print sends the labels to"
session
[ -s "$build/demo/LPT1.PRN" ] || e2e_fail "Quit sent no clean-up to the printer file"
demo_text="The labels printed on LPT1 went to"
session r p
# The hint's preview command, run as it is printed.
preview=$(sed -n 's/^  preview them: //p' "$E2E_TMP/closing")
[ -n "$preview" ] || e2e_fail "no preview command in make run's closing words"
(cd "$E2E_TMP" && eval "$preview" > preview.out 2>&1) || e2e_fail "the preview command failed: $preview: $(cat "$E2E_TMP/preview.out")"
[ "$(head -c 5 "$E2E_TMP/labels.pdf")" = "%PDF-" ] || e2e_fail "the preview command made no PDF"
demo_text="Nothing was printed; Print sends the labels to"
session r
echo PASS
