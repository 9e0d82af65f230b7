#!/usr/bin/env python3
"""The Python module beside vellamond-cli on the 100,000-row bench table:

  read    Source into Python tuples, all held in a list at the end and one
          at a time, against vellamond-cli dump of it;
  append  100,000 rows made in Python into Target, against vellamond-cli
          append of the same rows from a table that holds them;

each in a child process of its own, for its time and peak memory, one after
the other in the same run. Run it with the interpreter the module was built
for:

  /usr/bin/python3 bench/python_bench.py [--build DIR] [FOLDER]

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


def measured(command, env=None):
    """Wall and processor seconds, peak memory (MB) and standard output of a child process."""
    with tempfile.TemporaryFile("w+") as out:
        began = time.perf_counter()
        process = subprocess.Popen(list(map(str, command)), env=env, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - began
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(map(str, command))} failed with status {os.waitstatus_to_exitcode(status)}")
        out.seek(0)
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, out.read()


def line(what, wall, cpu, peak, note=""):
    print(f"{what:22} {ROWS / wall:9,.0f} rows/s  {wall:6.2f} s  {cpu:6.2f} s of processor  peak {peak:5.0f} MB"
          f"{note}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("folder", nargs="?", default="../shared/fixtures/bench")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    cli = build / "src" / "cli" / "vellamond-cli"
    env = dict(os.environ, PYTHONPATH=str(build / "python"))
    me = [sys.executable, __file__, "--child"]
    with tempfile.TemporaryDirectory() as tmp:
        original = Path(tmp) / "bench100k.accdb"
        with gzip.open(Path(options.folder) / "bench100k.accdb.gz") as packed, open(original, "wb") as out:
            shutil.copyfileobj(packed, out)

        # Reading: the rows held as tuples at the end, and taken one at a
        # time, against dump's text going to a file that is thrown away.
        _, _, held_peak, out = measured([*me, "read", original], env)
        held_wall, held_cpu = map(float, out.split())
        _, _, walk_peak, out = measured([*me, "walk", original], env)
        walk_wall, walk_cpu = map(float, out.split())
        cli_wall, cli_cpu, cli_peak, _ = measured([cli, "dump", original, "Source"])
        line("read  python, held", held_wall, held_cpu, held_peak)
        line("read  python, walked", walk_wall, walk_cpu, walk_peak)
        line("read  cli dump", cli_wall, cli_cpu, cli_peak, "  (with start-up)")
        read_ratios = f"{cli_wall / held_wall:.2f} held, {cli_wall / walk_wall:.2f} walked"

        # Appending the same rows: a copy for each side, the command line's
        # with the rows in a table of their own.
        for_python, for_cli = Path(tmp) / "python.accdb", Path(tmp) / "cli.accdb"
        shutil.copyfile(original, for_python)
        shutil.copyfile(original, for_cli)
        measured([*me, "made", for_cli], env)
        _, _, python_peak, out = measured([*me, "append", for_python], env)
        python_wall, python_cpu = map(float, out.split())
        cli_wall, cli_cpu, cli_peak, _ = measured([cli, "append", for_cli, "Made", for_cli, "Target", "--new-ids"])
        line("append python", python_wall, python_cpu, python_peak, "  (rows made beforehand)")
        line("append cli", cli_wall, cli_cpu, cli_peak, "  (with start-up)")
        print(f"python's rate over the command line's: read {read_ratios}; append {cli_wall / python_wall:.2f}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
