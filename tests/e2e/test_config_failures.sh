#!/bin/bash
# The configuration's failure paths on a real terminal: a missing file at start-up leaves its
# whole path on the restored terminal (exit 1); `quillmark config` says what it saved and where;
# Esc at the save name clears it, so a name typed after it is saved; a save past a file-size limit
# says why and asks again, where an empty name leaves the old file as it was with no temporary file
# beside it.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export QM4="$E2E_TMP/a folder with a rather long name/and another one below it"
export QM4_LPT1="$E2E_TMP/lpt1.prn"
mkdir -p "$QM4"

# Waits for a line of the terminal, a long one joined again where the pane wrapped it.
wait_for_line() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until e2e_tmux capture-pane -p -J -t e2e | grep -qxF -- "$1"; do
        [ "$SECONDS" -le "$deadline" ] || e2e_fail "no line \"$1\""
        sleep 0.05
    done
}

# Missing: the window names the file (the path cut at its start), a key ends the run.
e2e_start "$program"
e2e_wait_for "does not exist! Refer to documentation." 18
e2e_expect_eq "$(e2e_row 18)" \
    "    │...one below it/QUILLMRK.CFG does not exist! Refer to documentation.│" "row 18"
e2e_send x
e2e_expect_eq "$(e2e_wait_exit)" 1 "exit code without a configuration"
wait_for_line "Quillmark: $QM4/QUILLMRK.CFG does not exist. Run 'quillmark config' to make one."
e2e_tmux kill-server

# The configuration editor: every field typed, saved under its suggested name.
e2e_start "$program" config
e2e_wait_for "DRIVE (A/B):"
e2e_type "b"; e2e_send Enter
for value in 2 3 N 1; do e2e_type "$value"; e2e_send Enter; done
for _ in $(seq 10); do e2e_send Enter; done
e2e_wait_for "Save as Configuration Filename:"
e2e_send Enter
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the CONFIG run"
wait_for_line "Quillmark: the configuration (drive B, label format 2, label size 3, printer port 1) is saved in $QM4/QUILLMRK.CFG."
saved=$(cat "$QM4/QUILLMRK.CFG")
e2e_tmux kill-server

# Esc clears the suggested name; the name typed after it is the one saved.
e2e_start "$program" config
e2e_wait_for "DRIVE (A/B):"
for _ in $(seq 15); do e2e_send Enter; done
e2e_wait_for "Save as Configuration Filename:"
e2e_send Escape
e2e_wait_for "Save as Configuration Filename: ►        ◄" 20
e2e_type "other"; e2e_send Enter
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the CONFIG run saved as OTHER"
wait_for_line "Quillmark: the configuration (drive B, label format 2, label size 3, printer port 1) is saved in $QM4/OTHER.CFG."
e2e_expect_eq "$(cat "$QM4/OTHER.CFG")" "$saved" "the file saved under the name typed after Esc"
rm "$QM4/OTHER.CFG"
e2e_tmux kill-server

# Past a file-size limit: the write fails (SIGXFSZ is ignored), the message row says why, the
# name is asked again, where Esc and Enter leave without saving.
e2e_start bash -c 'ulimit -f 0; exec "$0" config' "$program"
e2e_wait_for "DRIVE (A/B):"
e2e_type "a"; e2e_send Enter
for _ in $(seq 14); do e2e_send Enter; done
e2e_wait_for "Save as Configuration Filename:"
e2e_send Enter
e2e_wait_for "(disk full)... " 25
e2e_send Space
e2e_wait_for "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----" 25
e2e_wait_for "Save as (empty: leave unsaved): ►QUILLMRK◄" 20
e2e_send Escape
e2e_wait_for "Save as (empty: leave unsaved): ►        ◄" 20
e2e_send Enter
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after an empty name at the name asked again"
wait_for_line "Quillmark: the configuration was not saved."
e2e_expect_eq "$(cat "$QM4/QUILLMRK.CFG")" "$saved" "the old file after the refused save"
e2e_expect_eq "$(ls -A "$QM4")" "QUILLMRK.CFG" "files in the configuration folder"
echo PASS
