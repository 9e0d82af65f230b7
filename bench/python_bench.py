#!/usr/bin/env python3
"""The Python module beside vellamond-cli on the 100,000-row bench table:

  read    Source into Python tuples, all held in a list at the end and one
          at a time, against vellamond-cli dump of it;
  append  100,000 rows made in Python into Target, against vellamond-cli
          append of the same rows from a table that holds them;

each in a child process of its own, for its time and peak memory. A round
runs every one of them once, one after the other; each figure is the
fastest of its rounds: load on a shared machine only ever adds time, and it
comes and goes for seconds at once. Run it with the interpreter the module was built for:

  /usr/bin/python3 bench/python_bench.py [--build DIR] [--rounds N] [FOLDER]

FOLDER holds bench100k.accdb.gz (../shared/fixtures/bench by default); DIR
is the build (build by default), which must have built vellamond-cli and
the module.
"""
import argparse
import datetime
import decimal
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROWS = 100_000


def made_rows():
    """Rows of the bench tables' layout, their auto-numbers left out."""
    start = datetime.datetime(1990, 1, 1)
    words = ["alpha", "bravo", "café", "delta", "Zürich", "echo", "Ærø", "golf"]
    for i in range(ROWS):
        name = f"N{i % 9973:04d} {words[i % 8]} {words[(i * 7) % 8]}"
        yield (None, name, i * 7919 - 400_000_000, i / 7.0, start + datetime.timedelta(minutes=37 * i),
               decimal.Decimal(i * 37) / 100, i % 3 == 0, " ".join(words[(i + k) % 8] for k in range(i % 40)),
               words[i % 8] * 3)


def timed(work):
    """Wall and processor seconds of `work`, and what it returned."""
    wall, cpu = time.perf_counter(), time.process_time()
    result = work()
    return time.perf_counter() - wall, time.process_time() - cpu, result


def child(mode, path):
    """Runs one side of a measurement; prints its wall and processor seconds."""
    import vellamond
    if mode == "read":
        with vellamond.open(path, readonly=True) as db:
            table = db.table("Source")
            wall, cpu, rows = timed(lambda: list(table.rows(as_tuples=True)))
        assert len(rows) == ROWS, len(rows)
    elif mode == "walk":
        with vellamond.open(path, readonly=True) as db:
            table = db.table("Source")
            wall, cpu, count = timed(lambda: sum(1 for _ in table.rows(as_tuples=True)))
        assert count == ROWS, count
    elif mode == "append":
        rows = list(made_rows())
        with vellamond.open(path) as db:
            wall, cpu, result = timed(lambda: db.table("Target").append(rows, new_ids=True))
        assert result.stored == ROWS, result
    else:  # the command line's source: the same rows, in a table
        with vellamond.open(path) as db:
            db.copy_table(db, "Target", "Made")
            db.table("Made").append(made_rows(), new_ids=True)
        wall = cpu = 0.0
    print(wall, cpu)


def measured(command, env=None, keep_output=False):
    """Wall and processor seconds, peak memory (MB) and, when kept, standard output of a child
    process. dump's output is left unread: this process, grown by it, would hand its size to
    every child after it as their peak."""
    with tempfile.TemporaryFile("w+") as out:
        began = time.perf_counter()
        process = subprocess.Popen(list(map(str, command)), env=env, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - began
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(map(str, command))} failed with status {os.waitstatus_to_exitcode(status)}")
        out.seek(0)
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, out.read() if keep_output else ""


def line(what, runs, note=""):
    wall, cpu = min(runs)[:2]
    peak = max(r[2] for r in runs)
    print(f"{what:22} {ROWS / wall:9,.0f} rows/s  {wall:6.2f} s  {cpu:6.2f} s of processor  peak {peak:5.0f} MB"
          f"{note}")
    return wall


def child_run(me, mode, path, env):
    """(wall, processor, peak) of one side run in Python: its own timing, the process's peak."""
    _, _, peak, out = measured([*me, mode, path], env, keep_output=True)
    wall, cpu = map(float, out.split())
    return wall, cpu, peak


def fresh_copy(original, path):
    """A copy of `original` on the disk, so that a timed write does not first pay for the copy's."""
    shutil.copyfile(original, path)
    with open(path, "rb+") as f:
        os.fsync(f.fileno())
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("folder", nargs="?", default="../shared/fixtures/bench")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    cli = build / "src" / "cli" / "vellamond-cli"
    env = dict(os.environ, PYTHONPATH=str(build / "src" / "app"))
    me = [sys.executable, __file__, "--child"]
    runs = {side: [] for side in ("held", "walked", "dump", "python append", "cli append")}
    with tempfile.TemporaryDirectory() as tmp:
        original = Path(tmp) / "bench100k.accdb"
        with gzip.open(Path(options.folder) / "bench100k.accdb.gz") as packed, open(original, "wb") as out:
            shutil.copyfileobj(packed, out)
        # The command line's source: the same rows as Python makes, in a table.
        made = fresh_copy(original, Path(tmp) / "made.accdb")
        measured([*me, "made", made], env)
        for _ in range(options.rounds):
            # Reading: the rows held as tuples at the end, and taken one at
            # a time, against dump's text going to a file that is thrown away.
            runs["held"].append(child_run(me, "read", original, env))
            runs["walked"].append(child_run(me, "walk", original, env))
            runs["dump"].append(measured([cli, "dump", original, "Source"])[:3])
            # Appending the same rows, each side into a fresh copy.
            target = fresh_copy(original, Path(tmp) / "python.accdb")
            runs["python append"].append(child_run(me, "append", target, env))
            target = fresh_copy(made, Path(tmp) / "cli.accdb")
            runs["cli append"].append(measured([cli, "append", target, "Made", target, "Target", "--new-ids"])[:3])
    print(f"the fastest of {options.rounds} rounds each")
    held = line("read  python, held", runs["held"])
    walked = line("read  python, walked", runs["walked"])
    dump = line("read  cli dump", runs["dump"], "  (with start-up)")
    python = line("append python", runs["python append"], "  (rows made beforehand)")
    cli_append = line("append cli", runs["cli append"], "  (with start-up)")
    print(f"python's rate over the command line's: read {dump / held:.2f} held, {dump / walked:.2f} walked; "
          f"append {cli_append / python:.2f}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
