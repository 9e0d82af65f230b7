// One open database as the module holds it. The Database object, its
// tables and their row iterators share it, so that each may outlive the
// others, and so that the engine is entered by one thread at a time while
// the interpreter runs others.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/error.h"
#include "db/whole_write.h"

namespace vellamond_python {

struct Session {
    std::string path;
    bool writable = false;
    db::Connection connection;
    // The open transaction, and whether a row was refused inside it.
    std::optional<db::WholeWrite> transaction;
    bool refusedInTransaction = false;
    std::mutex engine;
};

// Runs `work` on the session's engine with the interpreter free for other
// threads; an engine failure comes out as db::Error.
template <typename Work>
decltype(auto) inEngine(Session& session, Work&& work) {
    pybind11::gil_scoped_release free;
    std::lock_guard<std::mutex> one(session.engine);
    return db::throughEngine(std::forward<Work>(work));
}

// The same for work that reads one database and writes another, which may
// be the same one.
template <typename Work>
decltype(auto) inEngines(Session& a, Session& b, Work&& work) {
    if (&a == &b) return inEngine(a, std::forward<Work>(work));
    pybind11::gil_scoped_release free;
    std::scoped_lock both(a.engine, b.engine);
    return db::throughEngine(std::forward<Work>(work));
}

}  // namespace vellamond_python
