# A reader in Python while vellamond-cli appends to the same table from
# another process: each walk sees the rows of some moment, a prefix of
# what the table ends up holding.
import subprocess

import vellamond
from conftest import CLI

ROWS = 20000
APPENDS = 5


def test_a_reader_sees_a_prefix_while_another_process_appends(sample):
    with vellamond.open(str(sample)) as db:
        big = db.create_table("Big", [("ID", "Long", "auto-number"), ("Name", "Text(40)")],
                              [("PrimaryKey", "ID", "primary")])
        big.append(({"Name": f"row {i}"} for i in range(ROWS)))
        db.create_table("More", [("ID", "Long"), ("Name", "Text(40)")])
        db.table("More").append(((None, f"more {i}") for i in range(ROWS // APPENDS)))
    # One append after another, so that the walks meet the table between them.
    script = f'for i in $(seq {APPENDS}); do "$0" append "$1" More "$1" Big --new-ids >/dev/null || exit 1; done'
    writer = subprocess.Popen(["sh", "-c", script, CLI, sample], stderr=subprocess.PIPE, text=True)
    walks = []
    with vellamond.open(str(sample), readonly=True) as db:
        while writer.poll() is None or len(walks) < 2:
            walks.append([row[0] for row in db.table("Big").rows(as_tuples=True)])
    assert writer.wait() == 0, writer.stderr.read()
    with vellamond.open(str(sample), readonly=True) as db:
        final = [row[0] for row in db.table("Big").rows(as_tuples=True)]
    assert len(final) == 2 * ROWS
    for walk in walks:
        assert len(walk) >= ROWS and walk == final[:len(walk)]


def test_walks_left_partway_or_met_by_appends_keep_to_the_rows_they_began_with(sample):
    # Rows are read a batch ahead on a thread of their own: a walk dropped
    # with one under way, and appends between a walk's rows, must not upset
    # it or each other.
    with vellamond.open(str(sample)) as db:
        db.create_table("Many", [("ID", "Long"), ("Name", "Text(20)")])
        many = db.table("Many")
        many.append(((i, f"n{i}") for i in range(3000)))
        dropped = many.rows(as_tuples=True)
        next(dropped)
        walk = many.rows(as_tuples=True)
        seen = [next(walk) for _ in range(1000)]
        del dropped
        many.append(((i, "later") for i in range(3000, 3100)))
        seen += list(walk)
        assert [row[0] for row in seen] == list(range(3000))
        assert len(list(many.rows(as_tuples=True))) == 3100
