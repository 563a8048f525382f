"""--export's file against batch's --catalog file of the same disks: the export holds every entry
of every disk's tree with five columns more (path, long_name, long_path, sha256,
unreadable_from; in JSON the disk's tree, unreadable_files and damage too), the batch's the root
directory in its own columns. Taken back to the batch's form, both are the same.
Usage: export_as_batch.py EXPORTED BATCH (both .csv or both .json)."""
import csv
import io
import json
import sys

TREE_COLUMNS = ["path", "long_name", "long_path", "sha256", "unreadable_from"]


def from_csv(text):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    head = rows[0]
    keep = [k for k, name in enumerate(head) if name not in TREE_COLUMNS]
    folder = head.index("path") if "path" in head else None
    out = []
    for row in rows:
        # An entry of a folder is no entry of the root directory.
        if folder is not None and row is not rows[0] and row[folder].count("\\") > 1:
            continue
        out.append([row[k] for k in keep])
    return out


def from_json(text):
    disks = json.loads(text)
    for disk in disks:
        for key in ("tree", "unreadable_files", "damage"):
            disk.pop(key, None)
        disk["entries"] = [{k: v for k, v in e.items() if k not in TREE_COLUMNS}
                           for e in disk["entries"] if e.get("path", "\\").count("\\") <= 1]
    return disks


exported, batch = (open(p, newline="").read() for p in sys.argv[1:3])
convert = from_json if sys.argv[1].endswith(".json") else from_csv
if convert(exported) != convert(batch):
    sys.exit("the export differs from the batch's catalog")
if sys.argv[1].endswith(".csv") and exported.split("\r\n")[0] != (
        batch.split("\r\n")[0] + ",path,long_name,long_path,sha256,unreadable_from"):
    sys.exit("the export's header: " + exported.split("\r\n")[0])
