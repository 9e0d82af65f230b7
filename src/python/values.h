// Field values between the engine and Python: None, bool, int, float,
// decimal.Decimal (Currency, Decimal), datetime.datetime (Date/Time), str,
// bytes, uuid.UUID, and vellamond.ComplexValue, a list of the records of a
// complex field.
#pragma once

#include <pybind11/pybind11.h>

#include "db/variant.h"

namespace vellamond_python {

// Finds the Python types the values are made of and defines ComplexValue
// in the module; once, as the module is imported.
void registerValues(pybind11::module_& module);

// Needs the interpreter (the GIL). Throws db::Error for a date Python
// cannot hold.
pybind11::object toPython(const db::Variant& value);

// The engine value for a Python value, which the field it is meant for
// converts as it would a value of another table. Throws TypeError
// (pybind11::type_error) for a Python type no field holds.
db::Variant fromPython(pybind11::handle value);

}  // namespace vellamond_python
