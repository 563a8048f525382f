#!/bin/bash
# make run's closing words: "Nothing was printed" after a session that printed nothing (Quit
# alone sends the printer clean-up to the demo's printer file), the printer file after one that
# printed, and "Nothing was printed" again for a later session without a Print.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
root=$(cd "$(dirname "$0")/../.." && pwd)

# A build folder of the test's own, so that the demo's files are the test's.
build="$E2E_TMP/build"
mkdir -p "$build"
ln -s "$program" "$build/quillmark"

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
    e2e_tmux kill-server 2> /dev/null
    rm -f "$E2E_TMP/exit-code" "$E2E_TMP/started"
}

demo_text="Nothing was printed; Print sends the labels to"
session
[ -s "$build/demo/LPT1.PRN" ] || e2e_fail "Quit sent no clean-up to the printer file"
demo_text="The labels printed on LPT1 went to"
session r p
demo_text="Nothing was printed; Print sends the labels to"
session r
echo PASS
