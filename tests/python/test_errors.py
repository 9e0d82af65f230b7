# Why a file cannot be opened or a table read, told by distinct exception
# classes with the messages of vellamond-cli.
import shutil
import subprocess
import sys

import pytest
import vellamond
from conftest import FIXTURES, cli, cli_message, needs_fixtures

ENCRYPTED = FIXTURES / "crypt" / "db2007-enc.accdb"


@needs_fixtures
def test_a_wrong_or_missing_password_is_a_password_error():
    for given in ("wrong", None):
        with pytest.raises(vellamond.PasswordError) as raised:
            vellamond.open(str(ENCRYPTED), given)
        args = ["--password", given] if given else []
        assert str(raised.value) == cli_message("dump", ENCRYPTED, "Table1", *args)


@pytest.mark.parametrize("damage", ["header", "truncated"])
def test_a_damaged_file_is_a_damaged_file_error(sample, damage):
    data = bytearray(sample.read_bytes())
    if damage == "header":
        data[0:32] = bytes(32)
    else:
        del data[len(data) // 3:]
    sample.write_bytes(bytes(data))
    with pytest.raises(vellamond.DamagedFileError) as raised:
        with vellamond.open(str(sample), readonly=True) as db:
            for name in db.tables():
                list(db.table(name))
    assert str(raised.value) == cli_message("dump", sample, "Orders")


def test_missing_files_and_tables_are_not_found(sample, tmp_path):
    with pytest.raises(vellamond.NotFoundError) as raised:
        vellamond.open(str(tmp_path / "none.mdb"))
    assert str(raised.value) == cli_message("dump", tmp_path / "none.mdb", "Orders")
    with vellamond.open(str(sample), readonly=True) as db, pytest.raises(vellamond.NotFoundError) as raised:
        db.table("Nothing")
    assert str(raised.value) == cli_message("dump", sample, "Nothing")


HOLDER = """
import sys, vellamond
db = vellamond.open(sys.argv[1])
with db.transaction():
    db.table("Customers").append([{"CompanyName": "Held"}], new_ids=True)
    print("holding", flush=True)
    sys.stdin.readline()
"""


def test_a_file_another_program_writes_to_is_in_use(sample):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(sample)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "holding\n"
        with pytest.raises(vellamond.FileInUseError) as raised:
            with vellamond.open(str(sample)) as db:
                db.table("Customers").append([{"CompanyName": "Second"}], new_ids=True)
        shutil.copyfile(sample, sample.with_name("source.mdb"))
        run = cli("append", sample.with_name("source.mdb"), "Customers", sample, "Customers", "--new-ids",
                  check=False)
        assert f"the append stopped at row 1: {raised.value}" in run.stderr.splitlines()
    finally:
        holder.communicate("\n")
    assert holder.returncode == 0
