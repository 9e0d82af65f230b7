# A transaction stores every append of its block, or none of them and
# leaves the file byte for byte as it was.
import pytest
import vellamond

NEW = [{"CompanyName": "Northwind Traders"}, {"CompanyName": "Contoso"}]


def test_a_refused_row_keeps_every_row_of_the_block_out(sample):
    before = sample.read_bytes()
    with vellamond.open(str(sample)) as db:
        table = db.table("Customers")
        count = len(table)
        taken = list(table)[:2]  # their IDs are taken
        with pytest.raises(vellamond.RefusedError, match="nothing was stored"):
            with db.transaction():
                assert table.append(NEW, new_ids=True).stored == 2
                assert table.append(taken).refused == 2
        assert len(table) == count
    assert sample.read_bytes() == before


def test_an_exception_in_the_block_keeps_every_row_out(sample):
    before = sample.read_bytes()
    with vellamond.open(str(sample)) as db:
        with pytest.raises(KeyError):
            with db.transaction():
                db.table("Customers").append(NEW, new_ids=True)
                db.table("Orders").append([{"Quantity": 1}], new_ids=True)
                raise KeyError("the program changed its mind")
    assert sample.read_bytes() == before


def test_a_block_that_ends_normally_stores_every_row(sample):
    with vellamond.open(str(sample)) as db:
        count = len(db.table("Customers"))
        with db.transaction():
            db.table("Customers").append(NEW, new_ids=True)
            db.table("Customers").append(NEW[:1], new_ids=True)
    with vellamond.open(str(sample), readonly=True) as db:
        names = [r["CompanyName"] for r in db.table("Customers")]
    assert len(names) == count + 3
    assert names[-3:] == ["Northwind Traders", "Contoso", "Northwind Traders"]
    assert vellamond.open(str(sample), readonly=True).check() == []


def test_a_transaction_does_not_nest(sample):
    with vellamond.open(str(sample)) as db:
        with db.transaction():
            with pytest.raises(vellamond.Error, match="already open"):
                with db.transaction():
                    pass
