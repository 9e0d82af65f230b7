/*
 * Converts values between the engine's db::Variant and Python objects. toPython visits the
 * variant's storage with ToPython. Money and decimals become decimal.Decimal through their
 * formatted digits, dates become datetime, GUIDs become uuid.UUID, and complex fields become
 * ComplexValue, a list subclass built from Python source at registration. fromPython goes the
 * other way, testing the Python type in a fixed order. registerValues must run before either
 * direction is used: it loads the datetime C API and caches the Python types both directions rely
 * on.
 */
#include "values.h"

#include <datetime.h>
#include <pybind11/eval.h>

#include <cmath>
#include <cstring>
#include <string>

#include "db/error.h"
#include "jet/core/calendar.h"
#include "jet/core/literal.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

struct PythonTypes {
    py::object decimal, uuid, complexValue, format;
};

// Never freed: see errors.cpp.
PythonTypes& types() {
    static PythonTypes* kept = new PythonTypes();
    return *kept;
}

// A list subclass, so the records index and iterate like a list; __slots__ keeps instances without
// a __dict__, so only id and kind can be set.
constexpr const char* kComplexValueSource = R"py(
class ComplexValue(list):
    """The records of an attachment, multi-value or version-history field, each
    a dict by field name. `id` is the complex id the row itself stores (what
    vellamond-cli dump prints for the field) and `kind` says which of the three
    the field is."""

    __slots__ = ("id", "kind")

    def __init__(self, records=(), id=0, kind=""):
        super().__init__(records)
        self.id = id
        self.kind = kind

    def __repr__(self):
        return f"ComplexValue({list.__repr__(self)}, id={self.id!r}, kind={self.kind!r})"
)py";

// `text` words the value for the error only: formatting it for every
// date read cost more than making the datetime.
template <typename Text>
py::object dateTimeOf(int year, int month, int day, int hour, int minute, int second, int microsecond, Text text) {
    // datetime holds only years 1 to 9999; a date outside that range becomes a conversion error
    // instead of a datetime.
    if (year < 1 || year > 9999) throw db::Error("the date " + text() + " is outside the years Python's datetime holds",
                                                 db::error_number::kConversion);
    PyObject* made = PyDateTime_FromDateAndTime(year, month, day, hour, minute, second, microsecond);
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// Milliseconds are scaled to microseconds, so 250 ms becomes 250000.
py::object fromOleDate(const jet::DateTime& d) {
    const jet::CivilDateTime c = jet::civilFromOleDate(d.days);
    return dateTimeOf(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond * 1000,
                      [&] { return jet::formatDateTime(d); });
}

// Python keeps microseconds: the last digit of the hundreds of
// nanoseconds is dropped.
py::object fromExtDate(const jet::ExtDateTime& e) {
    // The offset moves the day count onto the epoch civilFromDays counts from.
    const jet::CivilDate c = jet::civilFromDays(e.days + jet::kDaysFromCivilEpochToYearOne);
    const auto s = static_cast<int>(e.seconds);
    // The seconds of the day split into clock fields: 3725 gives 1:02:05. Likewise 1234567
    // hundreds of nanoseconds give 123456 microseconds.
    return dateTimeOf(c.year, c.month, c.day, s / 3600, (s / 60) % 60, s % 60, static_cast<int>(e.hundredNanos / 10),
                      [&] { return jet::formatExtDateTime(e); });
}

// A null record set gives an empty list and an empty kind. Fields are paired with a record's
// values by position, up to the shorter of the two.
py::object complexOf(const jet::ComplexValue& c) {
    py::list records;
    if (c.records)
        for (const auto& record : c.records->records) {
            py::dict fields;
            for (std::size_t i = 0; i < record.size() && i < c.records->fields.size(); ++i)
                fields[py::str(c.records->fields[i].name)] = toPython(record[i]);
            records.append(fields);
        }
    const std::string kind = c.records ? jet::complexKindName(c.records->kind) : "";
    return types().complexValue(records, c.id(), kind);
}

py::object textOf(const std::string& s) {
    // Text the engine could not decode is already U+FFFD; "replace" keeps
    // a stray byte from failing the whole row.
    return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace"));
}

// Called straight, without pybind11's argument packing: a table of
// money makes one of these a row.
py::object decimalOf(const std::string& digits) {
    const py::object text = py::reinterpret_steal<py::object>(
        PyUnicode_FromStringAndSize(digits.data(), static_cast<Py_ssize_t>(digits.size())));
    if (!text) throw py::error_already_set();
    PyObject* d = PyObject_CallOneArg(types().decimal.ptr(), text.ptr());
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(d);
}

struct ToPython {
    py::object operator()(std::monostate) const { return py::none(); }
    py::object operator()(bool b) const { return py::bool_(b); }
    py::object operator()(std::uint8_t x) const { return py::int_(x); }
    py::object operator()(std::int16_t x) const { return py::int_(x); }
    py::object operator()(std::int32_t x) const { return py::int_(x); }
    py::object operator()(std::int64_t x) const { return py::int_(x); }
    // The formatted digits keep the exact amount, which a float would round.
    py::object operator()(const jet::Currency& c) const { return decimalOf(jet::formatCurrency(c)); }
    py::object operator()(float f) const { return py::float_(f); }
    py::object operator()(double d) const { return py::float_(d); }
    py::object operator()(const jet::DateTime& d) const { return fromOleDate(d); }
    py::object operator()(const jet::ExtDateTime& d) const { return fromExtDate(d); }
    py::object operator()(const std::string& s) const { return textOf(s); }
    py::object operator()(const jet::Bytes& b) const {
        return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // The GUID bytes are passed in little-endian field order, so UUID reads them through bytes_le.
    py::object operator()(const jet::Guid& g) const {
        py::bytes le(reinterpret_cast<const char*>(g.bytes.data()), g.bytes.size());
        return types().uuid(py::arg("bytes_le") = le);
    }
    py::object operator()(const jet::Decimal& d) const { return decimalOf(jet::formatDecimal(d)); }
    py::object operator()(const jet::ComplexValue& c) const { return complexOf(c); }
};

// An int that overflows long long goes in as its decimal text, so 2**70 becomes
// "1180591620717411303424". Values within 32 bits become int32; 3000000000 becomes int64.
db::Variant fromInt(py::handle value) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) return py::str(value).cast<std::string>();
    if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<std::int32_t>(n);
    return static_cast<std::int64_t>(n);
}

// A Decimal as its digits; a field that cannot hold it refuses the text,
// naming itself, as it would refuse the number.
db::Variant fromDecimal(py::handle value) {
    // Formatting with "f" writes the value without an exponent, so Decimal("1E+3") gives "1000".
    const std::string digits = types().format(value, "f").cast<std::string>();
    jet::Decimal d;
    if (jet::readDecimal(digits, jet::Dialect::Field, d)) return d;
    return digits;
}

db::Variant fromDateTime(py::handle value) {
    // Only naive datetimes are accepted; one with a time zone raises TypeError.
    if (PyDateTime_DATE_GET_TZINFO(value.ptr()) != Py_None)
        throw py::type_error("a datetime with a time zone has no Access value: Access dates have none");
    jet::CivilDateTime c;
    c.year = PyDateTime_GET_YEAR(value.ptr());
    c.month = PyDateTime_GET_MONTH(value.ptr());
    c.day = PyDateTime_GET_DAY(value.ptr());
    c.hour = PyDateTime_DATE_GET_HOUR(value.ptr());
    c.minute = PyDateTime_DATE_GET_MINUTE(value.ptr());
    c.second = PyDateTime_DATE_GET_SECOND(value.ptr());
    // Microseconds are truncated to milliseconds, so 123456 becomes 123.
    c.millisecond = PyDateTime_DATE_GET_MICROSECOND(value.ptr()) / 1000;
    return jet::DateTime{jet::oleDateFromCivil(c)};
}

db::Variant fromDate(py::handle value) {
    jet::CivilDateTime c;
    c.year = PyDateTime_GET_YEAR(value.ptr());
    c.month = PyDateTime_GET_MONTH(value.ptr());
    c.day = PyDateTime_GET_DAY(value.ptr());
    return jet::DateTime{jet::oleDateFromCivil(c)};
}

db::Variant fromUuid(py::handle value) {
    // bytes_le is the UUID's 16 bytes in the same order that toPython hands back, so a GUID
    // survives the round trip.
    const std::string le = value.attr("bytes_le").cast<std::string>();
    jet::Guid g;
    std::memcpy(g.bytes.data(), le.data(), g.bytes.size());
    return g;
}

db::Variant fromBytes(py::handle value) {
    // Going through bytes() copies a bytearray or memoryview into one bytes object before it is
    // turned into jet::Bytes.
    const std::string raw = py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    return jet::Bytes(raw.begin(), raw.end());
}

}  // namespace

void registerValues(py::module_& module) {
    // Every PyDateTime_ macro in this file depends on this import having run first.
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
    types().decimal = py::module_::import("decimal").attr("Decimal");
    types().uuid = py::module_::import("uuid").attr("UUID");
    types().format = py::module_::import("builtins").attr("format");
    // Setting __name__ makes ComplexValue report vellamond as its module; the builtins are given
    // because the class source uses list and super.
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "vellamond";
    py::exec(kComplexValueSource, scope);
    types().complexValue = scope["ComplexValue"];
    module.add_object("ComplexValue", types().complexValue);
}

py::object toPython(const db::Variant& value) { return std::visit(ToPython{}, value.storage()); }

// The order of the checks matters: bool comes before int because bool is a subclass of int, and
// datetime comes before date because datetime is a subclass of date. Decimal and UUID are tested
// last, through the cached types.
db::Variant fromPython(py::handle value) {
    PyObject* p = value.ptr();
    if (p == Py_None) return {};
    if (PyBool_Check(p)) return p == Py_True;
    if (PyLong_Check(p)) return fromInt(value);
    if (PyFloat_Check(p)) return PyFloat_AS_DOUBLE(p);
    if (PyUnicode_Check(p)) return value.cast<std::string>();
    if (PyDateTime_Check(p)) return fromDateTime(value);
    if (PyDate_Check(p)) return fromDate(value);
    if (PyBytes_Check(p) || PyByteArray_Check(p) || PyMemoryView_Check(p)) return fromBytes(value);
    if (py::isinstance(value, types().decimal)) return fromDecimal(value);
    if (py::isinstance(value, types().uuid)) return fromUuid(value);
    throw py::type_error("a value of type " + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>() +
                         " has no Access field to go into");
}

}  // namespace vellamond_python
