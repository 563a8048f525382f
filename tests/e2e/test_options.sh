#!/bin/sh
# Command-line options: --help and --version print and exit 0 without a terminal, an unknown
# option is a usage error (2), and a start without a terminal is a one-line error (1).
# Usage: test_options.sh QUILLMARK
set -u
qm=${1:?usage: test_options.sh QUILLMARK}
fail=0
check() {  # description, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL: $1: exit $3, expected $2"; fail=1; else echo "ok: $1"; fi
}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$qm" --help > "$tmp/out" 2> "$tmp/err" < /dev/null; check "--help" 0 $?
grep -q "^Usage: quillmark" "$tmp/out" || { echo "FAIL: --help shows no usage"; fail=1; }
grep -q -- "--batch" "$tmp/out" || { echo "FAIL: --help does not mention --batch"; fail=1; }
[ -s "$tmp/err" ] && { echo "FAIL: --help wrote to stderr"; fail=1; }

"$qm" --version > "$tmp/out" 2>&1 < /dev/null; check "--version" 0 $?
grep -q "^quillmark 4.0" "$tmp/out" || { echo "FAIL: --version: $(cat "$tmp/out")"; fail=1; }

"$qm" --frobnicate > "$tmp/out" 2> "$tmp/err" < /dev/null; check "unknown option" 2 $?
grep -q "unknown option --frobnicate" "$tmp/err" || { echo "FAIL: message: $(cat "$tmp/err")"; fail=1; }
[ "$(wc -l < "$tmp/err")" -le 2 ] || { echo "FAIL: unknown option message too long"; fail=1; }

# A drive variable holding a terminal escape is listed escaped, by --list-drives and --help.
esc=$(printf '/x\033]0;PWNED\007')
QM4_A="$esc" "$qm" --list-drives > "$tmp/out" 2>&1 < /dev/null; check "--list-drives" 0 $?
QM4_A="$esc" "$qm" --help >> "$tmp/out" 2>&1 < /dev/null; check "--help with QM4_A" 0 $?
if LC_ALL=C grep -q "$(printf '[\033\007]')" "$tmp/out"; then
  echo "FAIL: a raw escape reached the terminal"; fail=1
fi
[ "$(grep -c -F 'A: /x\x1b]0;PWNED\x07 (QM4_A)' "$tmp/out")" = 2 ] ||
  { echo "FAIL: drive A not listed escaped: $(cat "$tmp/out")"; fail=1; }

# No terminal on standard input and output: a one-line error, not a crash.
printf '4.0\r\nY\r\nA\r\n1\r\n1\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n' > "$tmp/QUILLMRK.CFG"
QM4="$tmp" "$qm" < /dev/null > "$tmp/out" 2> "$tmp/err"; check "no terminal" 1 $?
[ "$(wc -l < "$tmp/err")" -eq 1 ] || { echo "FAIL: no-terminal message: $(cat "$tmp/err")"; fail=1; }

# An unknown terminal type on a real terminal: a one-line error and exit code 1.
python3 - "$qm" > "$tmp/out" <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "no-such-terminal"
    os.execv(sys.argv[1], [sys.argv[1]])
output = b""
while True:
    try:
        data = os.read(fd, 1024)
    except OSError:
        break
    if not data:
        break
    output += data
_, status = os.waitpid(pid, 0)
print(os.WEXITSTATUS(status))
print(output.decode(errors="replace").strip())
PY
check "unknown TERM" 1 "$(head -n 1 "$tmp/out")"
[ "$(wc -l < "$tmp/out")" -eq 2 ] || { echo "FAIL: unknown TERM output: $(cat "$tmp/out")"; fail=1; }
grep -q "no-such-terminal" "$tmp/out" || { echo "FAIL: message does not name the terminal"; fail=1; }

exit $fail
