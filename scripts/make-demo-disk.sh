#!/bin/sh
# Builds the demo diskette: a 1.44 MB FAT12 image of a user's work disk from the early nineties,
# with files dated over several years, a subdirectory, a hidden and a read-only file and a label.
# Usage: make-demo-disk.sh IMAGE
set -e
image=${1:?usage: make-demo-disk.sh IMAGE}
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, size in bytes, modification time; copied in this order, so the directory is unsorted
: > "$work/order"
while read -r name size stamp; do
  [ -n "$name" ] || continue
  # Printable, deterministic content of the given size.
  yes "$name Quillmark demo diskette" | head -c "$size" > "$work/$name"
  touch -d "$stamp" "$work/$name"
  echo "$name" >> "$work/order"
done <<'LIST'
AUTOEXEC.BAT 412 1989-03-14T09:12:40
CONFIG.SYS 226 1989-03-14T09:10:02
README.TXT 5321 1991-06-02T18:44:10
LETTER1.DOC 14872 1990-01-05T13:07:58
LETTER2.DOC 9215 1990-02-11T10:30:00
INVOICE.DOC 3340 1992-11-30T16:05:22
BUDGET89.WK1 22016 1989-12-28T17:45:36
BUDGET90.WK1 24576 1990-12-21T11:59:58
BUDGET91.WK1 26112 1991-12-19T15:20:14
TAXES.WK1 18432 1992-04-14T23:58:00
ADDRESS.DBF 41250 1991-08-08T08:08:08
ADDRESS.NDX 6144 1991-08-08T08:08:10
PHONE.LST 2980 1993-05-17T12:00:00
RECIPES.TXT 11804 1994-10-02T19:31:46
NEWSLTR.WP 30720 1993-03-01T07:15:30
CHART.PCX 52428 1992-07-04T14:22:06
LOGO.PCX 8960 1992-07-04T14:25:50
MENU.BAT 1024 1990-09-09T21:09:00
BACKUP.BAT 687 1995-01-16T00:30:00
PKUNZIP.EXE 23528 1993-02-01T02:04:00
SETUP.EXE 61440 1994-06-21T12:34:56
GAME.EXE 98304 1993-11-11T11:11:10
GAME.DAT 131072 1993-11-11T11:11:12
HISCORE.DAT 512 1995-08-20T20:20:20
MODEM.INI 384 1994-02-28T09:45:00
TERM.LOG 7700 1995-03-03T03:03:02
NOTES.TXT 2048 1996-12-24T17:00:00
CHECKS.QDT 15360 1996-01-02T08:30:00
LIST
mkdir -p "$work/tree/PROJECTS"
yes "project plan" | head -c 4000 > "$work/tree/PROJECTS/PLAN.TXT"
touch -d 1992-05-05T10:05:00 "$work/tree/PROJECTS/PLAN.TXT"
touch -d 1992-05-05T10:00:00 "$work/tree/PROJECTS"

rm -f "$image"
mkfs.fat -C -F 12 -n "WORKDISK" -i 19901221 "$image" 1440 > /dev/null
while read -r name; do
  mcopy -m -i "$image" "$work/$name" ::/
  [ "$name" = LETTER2.DOC ] && mcopy -s -m -i "$image" "$work/tree/PROJECTS" ::/
done < "$work/order"
mattrib -i "$image" +h ::/HISCORE.DAT
mattrib -i "$image" +r ::/README.TXT
mattrib -i "$image" +r +s ::/CONFIG.SYS
