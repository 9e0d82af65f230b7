"""Reads, appends to and creates Microsoft Access tables (.mdb, .accdb) without Access."""

import datetime
import decimal
import uuid
from types import TracebackType
from typing import Any, Iterable, Iterator, Literal, Mapping, Optional, Sequence, Union, overload

Value = Union[None, bool, int, float, decimal.Decimal, datetime.datetime, str, bytes, uuid.UUID, "ComplexValue"]
Row = Union[Mapping[str, Any], Sequence[Any]]

class Error(Exception):
    """Any failure of a database file or of the work asked of it."""

class PasswordError(Error):
    """The password is missing or does not open the file."""

class DamagedFileError(Error):
    """The file is not an Access database, or a structure inside it is damaged."""

class FileInUseError(Error):
    """Another program is writing to the file."""

class NotFoundError(Error):
    """The file, table or column asked for is not there."""

class RefusedError(Error):
    """The work was refused by the rules of the file or its tables; nothing of it was stored."""

class ComplexValue(list[dict[str, Value]]):
    """The records of an attachment, multi-value or version-history field."""

    id: int
    kind: str
    def __init__(self, records: Iterable[dict[str, Value]] = ..., id: int = ..., kind: str = ...) -> None: ...

class Column:
    """A column of a table, as vellamond-cli schema shows it."""

    @property
    def name(self) -> str: ...
    @property
    def type(self) -> str: ...
    @property
    def size(self) -> int: ...
    @property
    def required(self) -> bool: ...
    @property
    def auto_number(self) -> bool: ...
    @property
    def calculated(self) -> bool: ...

class RowIterator(Iterator[Any]):
    """The rows of a table as they were when the walk began."""

    def __iter__(self) -> RowIterator: ...
    def __next__(self) -> Any: ...

class AppendResult:
    """What an append stored and what it refused."""

    @property
    def stored(self) -> int: ...
    @property
    def refused(self) -> int: ...
    @property
    def fields_left_empty(self) -> int: ...
    @property
    def refusals(self) -> list[tuple[int, Optional[str], str]]: ...

class Table:
    """A table of an open database. Iterating it yields its rows as dicts."""

    @property
    def name(self) -> str: ...
    @property
    def columns(self) -> list[Column]: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[dict[str, Value]]: ...
    @overload
    def rows(self, as_tuples: Literal[False] = ...) -> Iterator[dict[str, Value]]: ...
    @overload
    def rows(self, as_tuples: Literal[True]) -> Iterator[tuple[Value, ...]]: ...
    def append(self, rows: Iterable[Row], by_name: bool = ..., new_ids: bool = ...) -> AppendResult: ...
    def to_pandas(self) -> Any: ...

class Transaction:
    """Holds every append on its database until the block ends."""

    def __enter__(self) -> Transaction: ...
    def __exit__(
        self,
        type: Optional[type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> bool: ...

ColumnSpec = Union[tuple[str, str], tuple[str, str, str]]
IndexSpec = Union[tuple[str, Union[str, Sequence[str]]], tuple[str, Union[str, Sequence[str]], str]]

class Database:
    """An open Access database file. A context manager: it closes at the end."""

    @property
    def path(self) -> str: ...
    @property
    def readonly(self) -> bool: ...
    def tables(self) -> list[str]: ...
    def table(self, name: str) -> Table: ...
    def check(self) -> list[str]: ...
    def create_table(self, name: str, columns: Iterable[ColumnSpec], indexes: Iterable[IndexSpec] = ...) -> Table: ...
    def copy_table(self, source: Database, name: str, new_name: Optional[str] = ...) -> AppendResult: ...
    def transaction(self) -> Transaction: ...
    def close(self) -> None: ...
    def __enter__(self) -> Database: ...
    def __exit__(
        self,
        type: Optional[type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> bool: ...

def open(path: str, password: Optional[str] = ..., readonly: bool = ...) -> Database: ...
def create(path: str, password: Optional[str] = ...) -> Database: ...
