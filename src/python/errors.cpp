/*
 * Turns failures of the data layer and the engine into Python exceptions under vellamond.Error.
 * registerErrors creates the six classes once, keeps them in a holder for the whole process, and
 * installs a translator. When a db::Error or jet::Error leaves a bound function, classFor picks
 * the class and raise sets it with the error's description. registerErrors must run before any
 * translation, because classFor reads the classes it stores.
 */
#include "errors.h"

#include <optional>
#include <string>

#include "db/error.h"
#include "jet/core/error.h"

namespace py = pybind11;

namespace vellamond_python {

namespace {

struct ErrorClasses {
    py::object base, password, damaged, inUse, notFound, refused;
};

// Lives as long as the interpreter holds the module: never freed, so that
// no Python object is released after the interpreter has gone.
ErrorClasses& classes() {
    static ErrorClasses* kept = new ErrorClasses();
    return *kept;
}

// PyErr_NewExceptionWithDoc returns a new reference or null with a Python error set, hence the
// steal and the throw; the dotted name makes the class report vellamond as its module.
py::object newClass(py::module_& module, const char* name, py::handle base, const char* doc) {
    py::object cls = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc((std::string("vellamond.") + name).c_str(), doc, base.ptr(), nullptr));
    if (!cls) throw py::error_already_set();
    module.add_object(name, cls);
    return cls;
}

// The order of the tests matters: a missing table and a refused row are decided by the data
// layer's own number before the engine cause is looked at, and an error with no cause falls back
// to the base class.
const py::object& classFor(const db::Error& e) {
    const ErrorClasses& c = classes();
    if (e.number() == db::error_number::kNoSuchTable) return c.notFound;
    if (e.rowRefusal() || e.number() == db::error_number::kArgument) return c.refused;
    const std::optional<jet::ErrorCode> cause = e.cause();
    if (!cause) return c.base;
    switch (*cause) {
        case jet::ErrorCode::WrongPassword: return c.password;
        case jet::ErrorCode::Corrupt:
        case jet::ErrorCode::NotADatabase: return c.damaged;
        case jet::ErrorCode::InUse: return c.inUse;
        case jet::ErrorCode::NotFound: return c.notFound;
        case jet::ErrorCode::Constraint:
        case jet::ErrorCode::Conversion:
        case jet::ErrorCode::Usage: return c.refused;
        default: return c.base;
    }
}

void raise(const db::Error& e) { PyErr_SetString(classFor(e).ptr(), e.description().c_str()); }

}  // namespace

void warn(const std::string& text) {
    // Stack level 2 blames the caller's line; a nonzero result means warnings are set to raise, so
    // the Python exception is passed on.
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 2) != 0) throw py::error_already_set();
}

void registerErrors(py::module_& module) {
    ErrorClasses& c = classes();
    c.base = newClass(module, "Error", PyExc_Exception, "Any failure of a database file or of the work asked of it.");
    c.password = newClass(module, "PasswordError", c.base, "The password is missing or does not open the file.");
    c.damaged = newClass(module, "DamagedFileError", c.base,
                         "The file is not an Access database, or a structure inside it is damaged.");
    c.inUse = newClass(module, "FileInUseError", c.base, "Another program is writing to the file.");
    c.notFound = newClass(module, "NotFoundError", c.base, "The file, table or column asked for is not there.");
    c.refused = newClass(module, "RefusedError", c.base,
                         "The work was refused by the rules of the file or its tables; nothing of it was stored.");
    // Exceptions of other types leave this lambda unhandled and go on to pybind11's next
    // translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const db::Error& e) {
            raise(e);
        } catch (const jet::Error& e) {
            // Converted to db::Error first, so that one classFor serves both kinds of failure.
            raise(db::fromEngine(e));
        }
    });
}

}  // namespace vellamond_python
