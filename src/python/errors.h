// The module's exceptions: vellamond.Error and the classes under it that a
// program may want to tell apart. Their text is the data layer's, as
// vellamond-cli prints it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace vellamond_python {

// Adds the exception classes to the module and turns the data layer's
// and the engine's failures into them.
void registerErrors(pybind11::module_& module);

// A UserWarning to the program that called into the module, as told by the
// line of its own that did.
void warn(const std::string& text);

}  // namespace vellamond_python
