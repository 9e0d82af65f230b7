# Appending from Python follows the rules of vellamond-cli append: the same
# rows go in, the same fields are left empty, and the same reasons are given.
import datetime
import decimal
import re

import pytest
import vellamond
from conftest import cli, dump

TARGET = [("ID", "Long", "auto-number"), ("Name", "Text(10)", "required"), ("Qty", "Integer"),
          ("Price", "Currency"), ("Seen", "Date/Time")]
TARGET_INDEXES = [("PrimaryKey", "ID", "primary"), ("Name", ["Name"], "unique")]

# Text that the target reads as its own types, or refuses.
SOURCE_ROWS = [
    (1, "apple", "3", "1.25", "2024-01-02"),
    (2, "apple", "4", "2", "2024-01-03"),  # the name is taken
    (3, "pear", "many", "3", "2024-01-04"),  # no number
    (4, None, "1", "1", "2024-01-05"),  # the name is required
    (5, "a name too long", "1", "1", None),
    (6, "plum", "70000", "x", "2024-13-45"),  # too big, no number, no date
]


@pytest.fixture
def files(sample):
    """The sample database with a source table of text and two empty targets."""
    with vellamond.open(str(sample)) as db:
        source = db.create_table("Source", [("ID", "Long"), ("Name", "Text(50)"), ("Qty", "Text(50)"),
                                            ("Price", "Text(50)"), ("Seen", "Text(50)")])
        assert source.append(SOURCE_ROWS).stored == len(SOURCE_ROWS)
        for name in ("ByCli", "ByPython"):
            db.create_table(name, TARGET, TARGET_INDEXES)
    return sample


def cli_refusals(stderr):
    """(row index, field, reason) from vellamond-cli append's messages."""
    found = []
    for line in stderr.splitlines():
        if m := re.match(r"row (\d+): field (\d+) left empty: (.*)", line):
            found.append((int(m[1]) - 1, TARGET[int(m[2]) - 1][0], "left empty: " + m[3]))
        elif m := re.match(r"row (\d+): refused: (.*)", line):
            found.append((int(m[1]) - 1, m[2]))
    return found


def without_field_of_row_refusals(refusals):
    """The field of a refused row is the module's addition; the command line names none."""
    return [r if r[2].startswith("left empty: ") else (r[0], r[2]) for r in refusals]


@pytest.mark.parametrize("by_name", [True, False])
def test_rows_are_stored_and_refused_as_by_the_command_line(files, by_name):
    run = cli("append", files, "Source", files, "ByCli", "--new-ids", *(["--by-name"] if by_name else []),
              check=False)
    assert run.returncode == 1, run.stderr
    with vellamond.open(str(files)) as db:
        rows = list(db.table("Source").rows(as_tuples=not by_name))
        result = db.table("ByPython").append(rows, by_name=by_name, new_ids=True)
    assert without_field_of_row_refusals(result.refusals) == cli_refusals(run.stderr)
    assert result.refused and result.fields_left_empty, "the rows are to try both kinds of refusal"
    assert run.stdout.strip() == (f"appended {result.stored} of 6 rows; {result.refused} refused; "
                                  f"{result.fields_left_empty} fields could not be copied")
    assert dump(files, "ByPython") == dump(files, "ByCli")


def test_python_values_go_in_as_their_types(files):
    when = datetime.datetime(2024, 5, 6, 7, 8, 9)
    with vellamond.open(str(files)) as db:
        table = db.table("ByPython")
        result = table.append([
            (None, "kiwi", 5, decimal.Decimal("2.50"), when),
            {"Name": "fig", "Qty": 7, "Price": 3, "Seen": datetime.date(2024, 1, 1)},
            (None, "kiwi", 1, None, None),
            (None, "lime", 10 ** 6, 1.5, None),
        ], new_ids=True)
        assert [(r[0], r[1]) for r in result.refusals] == [(2, "Name"), (3, "Qty")]
        rows = list(table)
    assert [(r["Name"], r["Qty"], r["Price"], r["Seen"]) for r in rows] == [
        ("kiwi", 5, decimal.Decimal("2.5000"), when),
        ("fig", 7, decimal.Decimal("3.0000"), datetime.datetime(2024, 1, 1)),
        ("lime", None, decimal.Decimal("1.5000"), None),
    ]


def test_rows_the_table_cannot_take_at_all_are_refused_before_any_is_stored(files):
    with vellamond.open(str(files)) as db:
        table = db.table("ByPython")
        with pytest.raises(vellamond.RefusedError, match="same number of fields"):
            table.append([(None, "kiwi")])
        with pytest.raises(vellamond.RefusedError, match='required field "Name"'):
            table.append([{"Qty": 1}])
        with pytest.raises(TypeError):
            table.append([(None, "kiwi", [1], None, None)])
        assert len(table) == 0


def test_a_key_no_field_is_named_as_is_warned_of(files):
    with vellamond.open(str(files)) as db:
        with pytest.warns(UserWarning, match="Nmae"):
            db.table("ByPython").append([{"Name": "kiwi", "Nmae": "x"}])


def test_ids_are_kept_unless_new_ones_are_asked_for(files):
    with vellamond.open(str(files)) as db:
        table = db.table("ByPython")
        table.append([{"ID": 40, "Name": "kiwi"}])
        table.append([{"ID": 40, "Name": "lime"}], new_ids=True)
        assert [(r["ID"], r["Name"]) for r in table] == [(40, "kiwi"), (41, "lime")]
