// The Python module vellamond: reading, appending to and creating Access
// tables through the data layer, with the rules and messages of
// vellamond-cli.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "database.h"
#include "errors.h"
#include "values.h"

namespace py = pybind11;
using namespace vellamond_python;

namespace {

// `shape` words what each line is, for the error of a line of another shape.
std::vector<DesignLine> designLines(const py::iterable& lines, const std::string& shape) {
    // Each line is taken as a sequence of two or three items; anything else raises ValueError with
    // `shape` as its text.
    std::vector<DesignLine> out;
    for (py::handle line : lines) {
        auto items = py::cast<std::vector<py::object>>(line);
        if (items.size() < 2 || items.size() > 3) throw py::value_error(shape);
        py::object keys = items[1];
        // Keys may be given as a list of column names as well as as text.
        if (!py::isinstance<py::str>(keys)) keys = py::str(", ").attr("join")(keys);
        // A line with no third item gets empty flags.
        out.push_back({items[0].cast<std::string>(), keys.cast<std::string>(),
                       items.size() == 3 ? items[2].cast<std::string>() : ""});
    }
    return out;
}

// The name goes through Python's repr so that quotes and escapes read as Python would print them;
// the type is put between single quotes as it stands, giving for example Column(name='Name',
// type='Text(50)', size=50, required=True, auto_number=False, calculated=False).
std::string columnRepr(const Column& c) {
    return "Column(name=" + py::repr(py::str(c.name)).cast<std::string>() + ", type='" + c.type +
           "', size=" + std::to_string(c.size) + ", required=" + (c.required ? "True" : "False") +
           ", auto_number=" + (c.autoNumber ? "True" : "False") + ", calculated=" + (c.calculated ? "True" : "False") +
           ")";
}

// pandas is imported only when this is called, so the module loads without it. The rows are read
// as tuples and the names come from columns(), so both follow the design's order. The list takes
// every row into memory before the DataFrame is built.
py::object toPandas(const Table& table) {
    py::object pandas = py::module_::import("pandas");
    py::list names;
    for (const Column& c : table.columns()) names.append(c.name);
    const py::list records(py::cast(table.rows(true)));
    return pandas.attr("DataFrame").attr("from_records")(records, py::arg("columns") = names);
}

void bindTable(py::module_& m) {
    py::class_<Column>(m, "Column", "A column of a table, as vellamond-cli schema shows it.")
        .def_readonly("name", &Column::name, "The column's name.")
        .def_readonly("type", &Column::type, "Its type as vellamond-cli schema prints it: 'Text(50)', 'Long', ...")
        .def_readonly("size", &Column::size, "Characters for Text, bytes for the other types; 0 for Memo and OLE.")
        .def_readonly("required", &Column::required, "Whether every row must give it a value.")
        .def_readonly("auto_number", &Column::autoNumber, "Whether the table numbers it itself.")
        .def_readonly("calculated", &Column::calculated, "Whether the table computes it from the rest of the row.")
        .def("__repr__", &columnRepr);

    // __iter__ returns the iterator itself, so a RowIterator can be walked only once; each call to
    // rows() or iter(table) starts a new walk.
    py::class_<RowIterator>(m, "RowIterator", "The rows of a table as they were when the walk began.")
        .def("__iter__", [](RowIterator& it) -> RowIterator& { return it; })
        .def("__next__", &RowIterator::next);

    py::class_<AppendResult>(m, "AppendResult", "What an append stored and what it refused.")
        .def_readonly("stored", &AppendResult::stored, "Rows stored.")
        .def_readonly("refused", &AppendResult::refused, "Rows the table refused, which stayed out.")
        .def_readonly("fields_left_empty", &AppendResult::fieldsLeftEmpty,
                      "Fields left empty, in rows that went in, because the field would not take the value.")
        .def_readonly("refusals", &AppendResult::refusals,
                      "(row_index, field, reason) for every refused row and every field left empty; row_index "
                      "counts the rows given from 0, field is None when the rule is about no one field, and the "
                      "reason of a field left empty starts with 'left empty: '.")
        .def("__repr__", [](const AppendResult& r) {
            // The repr gives the three counts only and leaves out the refusals list.
            return "AppendResult(stored=" + std::to_string(r.stored) + ", refused=" + std::to_string(r.refused) +
                   ", fields_left_empty=" + std::to_string(r.fieldsLeftEmpty) + ")";
        });

    py::class_<Table>(m, "Table", "A table of an open database. Iterating it yields its rows as dicts.")
        .def_property_readonly("name", &Table::name, "The table's name.")
        .def_property_readonly("columns", &Table::columns, "The columns, in the order of the table's design.")
        .def("__len__", &Table::size, "The number of rows.")
        .def("__iter__", [](const Table& t) { return t.rows(false); }, "The rows as dicts by column name.")
        .def("rows", &Table::rows, py::arg("as_tuples") = false,
             "The rows as dicts by column name, or as tuples in column order. They are read in batches, the next "
             "one on a thread of its own while Python takes the rows of the last, with the interpreter free for "
             "other threads while the file is read; rows stored after the walk began are not visited.")
        .def(
            "append",
            [](Table& t, py::iterable rows, bool byName, bool newIds) {
                // by_name and new_ids are passed through in that order; the rules for matching
                // values to fields are applied by appendRows.
                return appendRows(t, rows, AppendOptions{byName, newIds});
            },
            py::arg("rows"), py::arg("by_name") = true, py::arg("new_ids") = false,
            "Appends rows, each a dict or a sequence of values, by the rules of vellamond-cli append: a value "
            "a field will not take leaves the field empty and the row goes in; a row the table refuses (a "
            "duplicate key, a required field left empty) stays out and the others go on. Dicts are matched to "
            "the fields by key with by_name, by the order of their keys without; sequences always by position. "
            "A field no key names gets its default. new_ids leaves the auto-numbers to the table. Outside a "
            "transaction every row is stored on its own and in the file when this returns.")
        .def("to_pandas", &toPandas, "The rows as a pandas DataFrame; needs pandas, which is not a dependency.");
}

void bindDatabase(py::module_& m) {
    py::class_<Transaction>(m, "Transaction", "Holds every append on its database until the block ends.")
        .def("__enter__", [](Transaction& t) -> Transaction& {
            // begin runs on entering the block, and the transaction itself is bound by `as`.
            t.begin();
            return t;
        })
        .def("__exit__", [](Transaction& t, py::object type, py::object, py::object) { return t.end(!type.is_none()); });

    py::class_<Database>(m, "Database", "An open Access database file. A context manager: it closes at the end.")
        .def_property_readonly("path", &Database::path, "The file's path.")
        .def_property_readonly("readonly", &Database::readonly, "Whether it was opened for reading only.")
        .def("tables", &Database::tables, "The names of the user tables, as vellamond-cli tables lists them.")
        .def("table", &Database::table, py::arg("name"), "The table of that name; NotFoundError when there is none.")
        .def("check", &Database::check,
             "Checks the structure of every table, as vellamond-cli check does; the problems found, none when the "
             "file is sound.")
        .def(
            "create_table",
            [](Database& d, const std::string& name, py::iterable columns, py::iterable indexes) {
                // Both lists are checked for shape before createTable is called, so a malformed
                // line raises ValueError before the engine is entered.
                return d.createTable(name, designLines(columns, "a column is (name, type[, flags])"),
                                     designLines(indexes, "an index is (name, keys[, flags])"));
            },
            py::arg("name"), py::arg("columns"), py::arg("indexes") = py::tuple(),
            "Creates an empty table. Each column is (name, type) or (name, type, flags) with the types and "
            "flags vellamond-cli schema prints: ('ID', 'Long', 'auto-number'), ('Name', 'Text(50)', 'required'), "
            "('Price', 'Decimal(18,2)'). Each index is (name, keys) or (name, keys, flags): keys 'A ASC, B DESC' "
            "or a list of column names, flags from primary, unique and ignore-nulls. Returns the new Table.")
        .def("copy_table", &Database::copyTable, py::arg("source"), py::arg("name"), py::arg("new_name") = py::none(),
             "Creates a table with the design of the table `name` of the database `source` and copies its rows, "
             "auto-numbers kept, as vellamond-cli copy-table does. A name already taken, or a column this file's "
             "format cannot hold, is refused before anything is written.")
        .def("transaction", &Database::transaction,
             "A context manager that makes every append in its block all or nothing: the rows are stored when the "
             "block ends normally with no row refused; when the block raises, or a row was refused, none is "
             "stored and the file is left as it was (RefusedError says so for a refused row).")
        .def("close", &Database::close, "Stores what is pending and lets go of the file.")
        .def("__enter__", [](Database& d) -> Database& { return d; })
        .def("__exit__", [](Database& d, py::object, py::object, py::object) {
            // Returning false means an exception raised inside the with block is not swallowed
            // once the file is closed.
            d.close();
            return false;
        });

    m.def(
        "open",
        [](const std::string& path, const std::optional<std::string>& password, bool readonly) {
            // A failure to open surfaces as db::Error, which the translator installed by
            // registerErrors turns into the matching vellamond exception.
            return Database(path, password, readonly);
        },
        py::arg("path"), py::arg("password") = py::none(), py::arg("readonly") = false,
        "Opens an .mdb or .accdb file. PasswordError, DamagedFileError, FileInUseError and NotFoundError say why "
        "it could not be opened, with vellamond-cli's messages.");
    // The password is optional here as it is for open.
    m.def("create", &createDatabase, py::arg("path"), py::arg("password") = py::none(),
          "Creates a new, empty database, Access 2000 (.mdb) or Access 2007 (.accdb) by the file's suffix, and "
          "opens it for writing. An existing file is refused and left as it is.");
}

}  // namespace

// registerErrors runs first so that the translator and exception classes exist before anything
// else can fail. registerValues then loads the datetime C API and the cached Decimal, UUID and
// ComplexValue types that every row conversion uses.
PYBIND11_MODULE(vellamond, m) {
    m.doc() = "Reads, appends to and creates Microsoft Access tables (.mdb, .accdb) without Access.";
    registerErrors(m);
    registerValues(m);
    bindTable(m);
    bindDatabase(m);
}
