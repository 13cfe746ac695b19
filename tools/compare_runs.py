#!/usr/bin/env python3
"""Compares the outputs of two tcsim runs of the demo, file by file.

    tools/compare_runs.py BEFORE AFTER

BEFORE and AFTER are folders written by `tcsim demo --out DIR` (or by
`tcsim run`). Every file of either folder is compared with the file of the
same relative path in the other: text files line by line, Word and Excel
documents member by member, SQLite databases by their `sqlite3 FILE .dump`.
What differs by nature from one run to the next is masked first:

- the run's own folder, wherever a path names it;
- the times of the run (dates with times, in the forms the outputs write
  them) and the durations tcsim measures;
- the numbers in the names of files made for one run (process ids), and the
  times inside generated file names;
- the salt of each staging account and the password hash made with it,
  which the database client draws anew for every database;
- the checkout the bundled scenarios were read from, and the bytes of
  the programs a run copies in (compared by presence: they hold the path
  they were built in);
- the source line inside a failure report ("in file [U], line [N]",
  "FILE: U LINE: N", and tcsim's "(U, line N)" and "line" of result.json),
  which follows the code; the unit stays compared.

Every other difference is printed, and the exit status is 1 when there is
any. A refactoring that must not change behaviour is proved by a demo run
before and one after it that this script finds equal.
"""
import difflib
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile

# Files that hold nothing of the run's behaviour: tcsim's own bookkeeping
# of the output folder, and SQLite's side files, whose content the dump of
# the database shows.
SKIPPED_NAMES = {".tcsim-lock", ".tcsim-written"}
SKIPPED_SUFFIXES = ("-wal", "-shm", "-journal")

SQLITE_SUFFIXES = (".sqlite", ".sqlite3", ".db")
ZIP_SUFFIXES = (".docx", ".xlsx", ".zip", ".jar")

TIME_PATTERNS = [
    # 2026-12-26T00:38:01.123+01:00, 2026-12-26 00:38:01, 2026/12/26 00:38:01
    (rb"\d{4}[-/]\d{1,2}[-/]\d{1,2}[ T]\d{1,2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})?", b"<TIME>"),
    # 2026-12-26-0-37-59, the form of the stamping's data file names
    (rb"\d{4}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}", b"<TIME>"),
    # durations and moments tcsim measures
    (rb'("(?:[a-z_]*_)?(?:ms|seconds|duration|elapsed|started|ended|time)[a-z_]*"\s*:\s*)-?[0-9.e+-]+', rb"\1<N>"),
    (rb"\b\d+(?:\.\d+)? ?(?:ms|s)\b(?= |<|\)|$)", b"<DURATION>"),
]

LINE_PATTERNS = [
    (rb"(in file \[[^\]\r\n]*\], line \[)\d+(\])", rb"\1<LINE>\2"),
    (rb"(FILE: \S+ LINE: )\d+", rb"\1<LINE>"),
    (rb"(\([A-Za-z0-9_]+, line )\d+(\))", rb"\1<LINE>\2"),
    (rb"(, line )\d+(</)", rb"\1<LINE>\2"),
    (rb'("line"\s*:\s*)\d+', rb"\1<LINE>"),
]

# A staging account's salt and salted hash are drawn anew for each database.
ACCOUNT_ROW = re.compile(rb"(INSERT INTO OCISUB_ACCOUNTS VALUES\('[^']*',)X'[0-9a-fA-F]*',X'[0-9a-fA-F]*'")

# The checkout a run's programs and files came from: tcsim names the
# scenarios it bundles and the deliverables it loads by the path of its own
# build.
CHECKOUT_PATH = re.compile(rb"[^\s<>\"'=]*(/build(?:-windows)?/(?:bin/\.\./)?(?:share|lib)/)")

# Programs the run copied in (the stand-ins, the dashboard): their bytes hold
# the path they were built in, so two builds of the same code differ; they are
# compared by presence only.
PROGRAM_MAGIC = (b"\x7fELF", b"MZ")

# Numbers that tell one run's generated files apart (a process id).
GENERATED_NAME = re.compile(rb"(PQ_ProjectDashboard-)\d+")


def masked(data, roots):
    for root in roots:
        data = data.replace(root, b"<RUN>")
    data = CHECKOUT_PATH.sub(rb"<CHECKOUT>\1", data)
    for pattern, replacement in TIME_PATTERNS + LINE_PATTERNS:
        data = re.sub(pattern, replacement, data, flags=re.MULTILINE)
    return GENERATED_NAME.sub(rb"\1<N>", data)


def masked_name(relative):
    name = relative.encode("utf-8", "surrogateescape")
    name = GENERATED_NAME.sub(rb"\1<N>", name)
    name = re.sub(rb"\d{4}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}", b"<TIME>", name)
    return name.decode("utf-8", "surrogateescape")


def files_of(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            if name in SKIPPED_NAMES or name.endswith(SKIPPED_SUFFIXES):
                continue
            path = os.path.join(parent, name)
            found[masked_name(os.path.relpath(path, folder))] = path
    return found


def sqlite_dump(path):
    if not shutil.which("sqlite3"):
        sys.exit("compare_runs: the sqlite3 program is needed to dump " + path)
    result = subprocess.run(["sqlite3", path, ".dump"], capture_output=True, check=False)
    if result.returncode != 0:
        return b"sqlite3 failed: " + result.stderr
    return result.stdout


def zip_members(path):
    """The members of a document, each as its own text; a zip's times and
    compression are left out."""
    try:
        with zipfile.ZipFile(path) as archive:
            parts = []
            for info in sorted(archive.infolist(), key=lambda i: i.filename):
                parts.append(b"==== " + info.filename.encode("utf-8") + b"\n" + archive.read(info) + b"\n")
            return b"".join(parts)
    except zipfile.BadZipFile:
        with open(path, "rb") as f:
            return f.read()


def is_program(path):
    with open(path, "rb") as f:
        return f.read(4).startswith(PROGRAM_MAGIC)


def content_of(path):
    lower = path.lower()
    if is_program(path):
        return b"<program>"
    if lower.endswith(SQLITE_SUFFIXES):
        return ACCOUNT_ROW.sub(rb"\1X'<SALT>',X'<HASH>'", sqlite_dump(path))
    if lower.endswith(ZIP_SUFFIXES):
        return zip_members(path)
    with open(path, "rb") as f:
        return f.read()


def roots_of(folder):
    roots = {os.path.abspath(folder), os.path.realpath(folder), folder.rstrip("/")}
    # The longest first, so that a path is masked whole.
    return sorted((r.encode("utf-8", "surrogateescape") for r in roots if r), key=len, reverse=True)


def text_lines(data):
    return data.decode("utf-8", "surrogateescape").splitlines(keepends=True)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: compare_runs.py BEFORE AFTER\n")
        return 2
    before, after = argv[1], argv[2]
    for folder in (before, after):
        if not os.path.isdir(folder):
            sys.stderr.write("compare_runs: no folder " + folder + "\n")
            return 2
    before_files, after_files = files_of(before), files_of(after)
    differences = 0
    for name in sorted(set(before_files) | set(after_files)):
        if name not in after_files:
            print("only in " + before + ": " + name)
            differences += 1
            continue
        if name not in before_files:
            print("only in " + after + ": " + name)
            differences += 1
            continue
        old = masked(content_of(before_files[name]), roots_of(before))
        new = masked(content_of(after_files[name]), roots_of(after))
        if old == new:
            continue
        differences += 1
        print("differs: " + name)
        diff = list(difflib.unified_diff(text_lines(old), text_lines(new), "before/" + name, "after/" + name, n=1))
        shown = diff[:60]
        sys.stdout.write("".join(line if line.endswith("\n") else line + "\n" for line in shown))
        if len(diff) > len(shown):
            print("  ... %d more lines of difference" % (len(diff) - len(shown)))
    compared = len(set(before_files) & set(after_files))
    if differences:
        print("%d file(s) differ; %d compared" % (differences, compared))
        return 1
    print("no difference in %d file(s) compared" % compared)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
