#!/bin/sh
# The collection catalog at scale, beside the tools people find files with (plocate, sqlite3 on
# a plain table, grep over a flat list), on a data set of FAT images made here; the figures as
# ratios. The data set is kept between build and run, in one folder.
#
#   bench-catalog-scale.sh build [--disks N] [--batch N] [--probe N] [--folders] [--verify N]
#                                [--dir DIR]
#   bench-catalog-scale.sh run [--quillmark PATH] [--runs N] [--page-timeout S] [--no-page]
#                              [--dir DIR] [--keep]
#   bench-catalog-scale.sh all [the options of both]   build, run, then delete the data set
#   bench-catalog-scale.sh clean [--dir DIR]
#
# --disks: the catalog's size (default 10,000; the goals are set at 100,000); --batch: the images
# of the batch timed with the catalog and without (default a tenth of --disks, at most 10,000);
# --probe: the images that time the cost of a disk at each size (default 300); --folders: most
# disks keep 70 of their files in 10 folders; --verify: the images of each set read back with
# mdir and fsck.fat (default 20). A search that does not list exactly the files grep finds in
# the flat list is reported, and run then ends with status 1. DIR defaults to
# build/catalog-scale; run deletes its catalogs and page at the end, and all the whole folder,
# unless --keep.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '6,11s/^# \{0,1\}//p' "$0" >&2; exit 2; }
fail() { echo "bench-catalog-scale: $*" >&2; exit 1; }
[ $# -ge 1 ] || usage
command=$1; shift
disks=10000 batch="" probe=300 folders="" verify=20 dir="$repo/build/catalog-scale"
quillmark="$repo/build/quillmark" runs=5 page_timeout=60 no_page="" keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --disks|--batch|--probe|--verify|--dir|--quillmark|--runs|--page-timeout)
      [ $# -ge 2 ] || usage
      case $1 in
        --disks) disks=$2 ;; --batch) batch=$2 ;; --probe) probe=$2 ;; --verify) verify=$2 ;;
        --dir) dir=$2 ;;
        --quillmark) quillmark=$2 ;; --runs) runs=$2 ;; --page-timeout) page_timeout=$2 ;;
      esac
      shift 2 ;;
    --folders) folders=--folders; shift ;;
    --no-page) no_page=--no-page; shift ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
for n in "$disks" "$probe" "$verify" "$runs" "$page_timeout" ${batch:+"$batch"}; do
  case $n in ''|*[!0-9]*) echo "bench-catalog-scale: not a count: $n" >&2; exit 2 ;; esac
done
if [ "$disks" -lt 1 ] || [ "$probe" -lt 1 ] || [ "$runs" -lt 1 ]; then usage; fi
if [ -z "$batch" ]; then
  batch=$((disks / 10)); [ "$batch" -gt 10000 ] && batch=10000; [ "$batch" -lt 100 ] && batch=100
fi

need_space() {  # kilobytes, what for
  free=$(df -Pk "$(dirname "$dir")" | awk 'NR == 2 { print $4 }')
  if [ "$free" -lt "$1" ]; then
    echo "bench-catalog-scale: $2 needs about $(($1 / 1024)) MB;" \
      "$(dirname "$dir") has $((free / 1024)) MB free" >&2
    exit 1
  fi
}

remove_data_set() {  # only a folder this script made: one with its dataset.json, or an empty one
  [ -e "$dir" ] || return 0
  if [ -f "$dir/dataset.json" ] || [ -z "$(ls -A "$dir")" ]; then
    rm -rf "$dir"
  else
    fail "$dir holds something else than a data set; left as it is"
  fi
}

build() {
  for tool in mkfs.fat mdir fsck.fat python3; do
    command -v "$tool" > /dev/null || fail "$tool is needed to make the data set"
  done
  remove_data_set
  mkdir -p "$dir"
  need_space $(((disks + batch + probe) * 30 + 102400)) "the data set"
  echo "Making $disks disks, a batch of $batch and $probe more in $dir"
  python3 "$repo/scripts/bench-catalog-disks.py" "$dir" ${folders:+"$folders"} \
    --verify "$verify" --set "base:$disks" --set "batch:$batch" --set "probe:$probe"
  mkdir -p "$dir/qm4"
  cp "$repo/data/EPSON9.CFG" "$dir/qm4/QUILLMRK.CFG"
  echo "Data set: $(du -sh "$dir" | cut -f1) on the disk (images of 1.44 MB, sparse)"
}

run() {
  [ -f "$dir/dataset.json" ] || fail "no data set in $dir; make one with: $0 build"
  [ -x "$quillmark" ] || fail "$quillmark is not a program; build it first (make build)"
  base=$(wc -l < "$dir/base.images")
  # The page of the full size: about 25 KB a disk (its label's picture and its data).
  page=$base
  [ -n "$no_page" ] && page=0
  need_space $((base * 40 + page * 30 + 102400)) "the run"
  python3 "$repo/scripts/bench-catalog-figures.py" "$dir" "$quillmark" --runs "$runs" \
    --page-timeout "$page_timeout" ${no_page:+"$no_page"}
}

trap 'exit 130' INT TERM HUP  # so that the cleaning below runs on these too
case $command in
  build) build ;;
  run)
    [ -n "$keep" ] || trap 'rm -rf "$dir/work"' EXIT
    run ;;
  all)
    [ -n "$keep" ] || trap 'remove_data_set' EXIT
    build; run ;;
  clean) remove_data_set ;;
  *) usage ;;
esac
