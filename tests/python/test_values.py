# Every table of every fixture, encrypted ones included, read through the
# module equals vellamond-cli dump of it, value for value.
import datetime
import decimal
import math
import struct
import uuid

import pytest
import vellamond
from conftest import cli, dump, fixture_files, password_args


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def iso(value):
    text = f"{value.year:04d}-{value.month:02d}-{value.day:02d}T{value:%H:%M:%S}"
    fraction = f"{value.microsecond:06d}".rstrip("0")
    return text + ("." + fraction if fraction else "")


def to_microseconds(text):
    """A dumped date as Python holds it: the fraction cut to six digits."""
    whole, _, fraction = text.partition(".")
    fraction = fraction[:6].rstrip("0")
    return whole + ("." + fraction if fraction else "")


def same_float(value, dumped, narrow):
    if isinstance(dumped, str):
        if dumped == "NaN":
            return math.isnan(value)
        return value == float(dumped.replace("Infinity", "inf"))
    return value == (single(dumped) if narrow else float(dumped))


def same_value(value, dumped, column):
    """Whether the module's value says what dump printed for the column."""
    if value is None or dumped is None:
        return value is None and dumped is None
    if isinstance(value, vellamond.ComplexValue):
        return value.id == dumped
    if isinstance(value, bool) or isinstance(value, int) or isinstance(value, str):
        return type(value) is type(dumped) and value == dumped
    if isinstance(value, float):
        return same_float(value, dumped, column.type == "Single")
    if isinstance(value, decimal.Decimal):
        return format(value, "f") == dumped
    if isinstance(value, datetime.datetime):
        # Python keeps microseconds; dump prints the extended type's tenth digit too.
        return iso(value) == to_microseconds(dumped)
    if isinstance(value, bytes):
        return value.hex() == dumped
    if isinstance(value, uuid.UUID):
        return "{" + str(value).upper() + "}" == dumped
    raise AssertionError(f"a value of an unexpected type: {value!r}")


FILES = fixture_files()


@pytest.mark.parametrize("path,password", FILES, ids=[str(p.relative_to(p.parents[1])) for p, _ in FILES])
def test_every_table_reads_as_dump_prints_it(path, password):
    listed = cli("tables", path, *password_args(password)).stdout.splitlines()
    with vellamond.open(str(path), password, readonly=True) as db:
        assert db.tables() == listed
        for name in listed:
            table = db.table(name)
            expected = dump(path, name, password)
            rows = list(table)
            assert len(table) == len(expected) == len(rows)
            for i, (row, dumped) in enumerate(zip(rows, expected)):
                assert list(row) == list(dumped), f"{name} row {i}: the fields differ"
                for column in table.columns:
                    value, printed = row[column.name], dumped[column.name]
                    assert same_value(value, printed, column), f"{name} row {i} {column.name}: {value!r} and {printed!r}"


def test_tuples_hold_the_values_of_the_dicts(sample):
    with vellamond.open(str(sample), readonly=True) as db:
        table = db.table("Orders")
        names = [c.name for c in table.columns]
        assert [tuple(r[n] for n in names) for r in table] == list(table.rows(as_tuples=True))


def test_columns_are_described_as_schema_prints_them(sample):
    lines = [l.split("\t") for l in cli("schema", sample, "Customers").stdout.splitlines() if l.startswith("column")]
    with vellamond.open(str(sample), readonly=True) as db:
        columns = db.table("Customers").columns
    assert [(c.name, c.type) for c in columns] == [(l[1], l[2]) for l in lines]
    for c, line in zip(columns, lines):
        assert c.required == ("required" in line[3])
        assert c.auto_number == ("auto-number" in line[3])
    assert columns[1].size == 60


def test_to_pandas_gives_the_rows_as_a_frame(sample):
    pandas = pytest.importorskip("pandas")
    with vellamond.open(str(sample), readonly=True) as db:
        frame = db.table("Customers").to_pandas()
        assert isinstance(frame, pandas.DataFrame)
        assert len(frame) == len(db.table("Customers"))
