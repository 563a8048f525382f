#!/bin/bash
# --catalog-html ended by a signal while its helpers draw the labels: SIGTERM, SIGHUP, SIGINT and
# SIGQUIT end every helper with the program (their process groups are empty at once), and no
# temporary file is left in DIR/labels. After a SIGKILL, which the program cannot act on, the
# next run removes what runs stopped half way left, draws again a picture that is empty or cut
# short, and ends with every card's picture whole.
# The helpers of the signal runs are a stand-in for quillmark-render that takes its time (the
# real one draws a label in a few milliseconds); the rest is the real renderer.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
render_dir=$(dirname "$2")
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/disks" "$E2E_TMP/slow"
cd "$E2E_TMP" || exit 1
ulimit -c 0  # SIGQUIT would leave a core file
printf '4.0\r\nN\r\nA\r\n1\r\n3\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
disks=40
for i in $(seq 1 $disks); do
    mkfs.fat -C -i "$(printf '%08X' $((0x10000000 + i)))" -n "DISK$i" "disks/d$i.img" 160 > /dev/null
done
"$program" --batch --no-print disks/*.img 2> batch.err || e2e_fail "batch failed: $(cat batch.err)"

cat > slow/quillmark-render <<EOF
#!/bin/sh
cat > /dev/null
echo \$\$ >> "$E2E_TMP/helpers"
exec sleep 60
EOF
chmod +x slow/quillmark-render
# The program finds its helpers beside its own executable first: a copy of it beside the stand-in.
cp "$program" slow/quillmark
# Stand-ins still running when the test ends are ended with it.
trap '[ -f "$E2E_TMP/helpers" ] && kill $(cat "$E2E_TMP/helpers") 2>/dev/null; e2e_cleanup' EXIT

# The program with every signal at its default action (a background job ignores SIGINT and
# SIGQUIT), its pid in $run.
start_page() {  # the program, PATH for it
    PATH=$2 python3 -c '
import os, signal, sys
for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$1" --catalog-html page 2> page.err &
    run=$!
}

wait_for() {  # condition (a shell command), what, seconds
    local tries=$(($3 * 50))
    while ! eval "$1"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || e2e_fail "$2"
        sleep 0.02
    done
}

temporaries() { find page \( -name '.*' -o -name '*.part*' -o -name '*.prn' \) -print | sort; }

for signal in TERM HUP INT QUIT; do
    rm -f helpers
    start_page "$E2E_TMP/slow/quillmark" "$PATH"
    wait_for '[ -f helpers ] && [ "$(wc -l < helpers)" -ge 2 ]' "no helper started ($signal)" 10
    kill -s "$signal" "$run"
    wait "$run" 2> /dev/null
    status=$?
    [ "$status" -gt 128 ] || e2e_fail "SIG$signal: the program ended with status $status"
    groups=$(paste -s -d, helpers)
    # Each helper leads a group of its own: neither it nor anything in its group is left.
    wait_for '[ -z "$(ps -o pid= -p "$groups")$(pgrep -g "$groups")" ]' \
        "after SIG$signal helpers still run: $(ps -o pid=,pgid=,args= -p "$groups")" 3
    left=$(temporaries)
    [ -z "$left" ] || e2e_fail "after SIG$signal temporaries are left: $left"
    echo "ok: SIG$signal ends the program's $(wc -l < helpers) helpers with it"
done

# Killed outright, the helpers (the real renderer now) finish or stop on their own.
export PATH="$render_dir:$PATH"
start_page "$program" "$PATH"
wait_for '[ -n "$(ls page/labels 2>/dev/null)" ]' "the real renderer drew nothing" 20
kill -KILL "$run"
wait "$run" 2>/dev/null
sleep 1
# What runs stopped half way by other means leave, and two pictures broken.
printf 'left' > page/labels/.label-00000000000000aa.png.prn
printf 'left' > page/labels/label-00000000000000bb.png.part
printf 'left' > page/labels/label-00000000000000cc.svg.part-4242
printf 'left' > page/.index.html.4242.part
pictures=$(ls page/labels | grep -E '^label-[0-9a-f]{16}\.svg$' | head -2)
set -- $pictures
[ $# -eq 2 ] || e2e_fail "fewer than two pictures drawn before the kill"
: > "page/labels/$1"
head -c 100 "page/labels/$2" > cut && mv cut "page/labels/$2"
"$program" --catalog-html page 2> again.err || e2e_fail "the run after the kill failed: $(cat again.err)"
left=$(temporaries)
[ -z "$left" ] || e2e_fail "the next run left temporaries: $left"
python3 - "$E2E_TMP/page" "$disks" <<'PY' || e2e_fail "the pictures after the kill"
import glob, json, os, re, sys
page, disks = sys.argv[1], int(sys.argv[2])
images = []
for chunk in glob.glob(os.path.join(page, "data", "disks-*.js")):
    text = open(chunk, encoding="utf-8").read()
    images += [d["picture"] for d in json.loads(re.fullmatch(r"quillmarkPage\.disks\(\d+, (.*)\);\n", text, re.S).group(1))]
assert len(images) == disks and all(re.fullmatch(r"labels/label-[0-9a-f]{16}\.svg", i) for i in images), images
for image in images:
    svg = open(os.path.join(page, image), "rb").read()
    assert svg.startswith(b"<svg ") and svg.endswith(b"</svg>\n"), image
names = sorted(os.listdir(os.path.join(page, "labels")))
assert names == sorted(os.path.basename(i) for i in images), names
PY
echo PASS
