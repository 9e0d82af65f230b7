# New databases, tables and copied tables, read back by mdbtools, the
# independent reader.
import datetime
import decimal
import json
import subprocess

import pytest
import vellamond
from conftest import FIXTURES, dump, needs_fixtures

COLUMNS = [("ID", "Long", "auto-number"), ("Name", "Text(40)", "required"), ("Price", "Decimal(10,2)"),
           ("Added", "Date/Time"), ("Note", "Memo")]
ROWS = [{"Name": "kiwi", "Price": decimal.Decimal("1.25"), "Added": datetime.datetime(2024, 2, 3, 4, 5, 6)},
        {"Name": "fig", "Note": "soft"}]


def mdb(*args):
    return subprocess.run(list(map(str, args)), capture_output=True, text=True, check=True).stdout


@pytest.mark.parametrize("suffix", [".mdb", ".accdb"])
def test_a_created_table_reads_back_in_mdbtools(tmp_path, suffix):
    path = tmp_path / ("new" + suffix)
    with vellamond.create(str(path)) as db:
        table = db.create_table("Fruit", COLUMNS, [("PrimaryKey", "ID", "primary")])
        assert table.append(ROWS).stored == 2
        assert [(c.name, c.type, c.auto_number) for c in table.columns][:2] == [("ID", "Long", True),
                                                                                ("Name", "Text(40)", False)]
    assert mdb("mdb-tables", "-1", path).split() == ["Fruit"]
    rows = [json.loads(line) for line in mdb("mdb-json", path, "Fruit").splitlines()]
    assert [(r["ID"], r["Name"]) for r in rows] == [(1, "kiwi"), (2, "fig")]
    assert float(rows[0]["Price"]) == 1.25 and rows[1]["Note"] == "soft"


def test_an_existing_file_or_a_wrong_design_is_refused(sample, tmp_path):
    with pytest.raises(vellamond.Error, match="exists"):
        vellamond.create(str(sample))
    with pytest.raises(vellamond.Error):
        vellamond.create(str(tmp_path / "new.txt"))
    with vellamond.open(str(sample)) as db:
        for columns in ([("A", "Text(300)")], [("A", "Pixels")], [("A", "Text", "complex")], [("A", "Text", "x")]):
            with pytest.raises(vellamond.Error):
                db.create_table("Bad", columns)
        with pytest.raises(vellamond.Error):
            db.create_table("Customers", [("A", "Long")])
        assert "Bad" not in db.tables()


@needs_fixtures
@pytest.mark.parametrize("suffix", [".mdb", ".accdb"])
def test_a_copied_table_holds_the_rows_of_its_source(tmp_path, suffix):
    source_path = FIXTURES / "jet" / "V2010" / "testV2010.accdb"
    path = tmp_path / ("copy" + suffix)
    with vellamond.open(str(source_path), readonly=True) as source, vellamond.create(str(path)) as db:
        result = db.copy_table(source, "Table1", "Copied")
        assert (result.stored, result.refused) == (len(source.table("Table1")), 0)
    assert dump(path, "Copied") == dump(source_path, "Table1")
    assert len(mdb("mdb-json", path, "Copied").splitlines()) == result.stored


@pytest.mark.parametrize("suffix", [".mdb", ".accdb"])
def test_a_database_created_with_a_password_needs_it(tmp_path, suffix):
    path = tmp_path / ("locked" + suffix)
    vellamond.create(str(path), "s3cret").close()
    with pytest.raises(vellamond.PasswordError):
        vellamond.open(str(path), "wrong")
    with vellamond.open(str(path), "s3cret", readonly=True) as db:
        assert db.tables() == [] and db.check() == []
