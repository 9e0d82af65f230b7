// The undo record of one run of writes on a connection (an append, an
// import): from construction until seal() the originals of the pages the
// run overwrites are kept beside the file (jet/storage/undo_record.h), and
// seal() keeps the record in place of the one before, so that
// undoLastRun() can take the run back. A recording dropped without seal()
// (a dry run, a job that stored nothing) leaves the record before as it was.
#pragma once

#include <memory>
#include <string>

namespace jet {
class UndoRecorder;
}

namespace db {

class Connection;

class RunRecording {
public:
    // `connection` is open for reading and writing, and has nothing of the
    // run written yet.
    explicit RunRecording(Connection& connection);
    ~RunRecording();
    RunRecording(const RunRecording&) = delete;
    RunRecording& operator=(const RunRecording&) = delete;

    // After the run's rows are in the file. Empty when the record was kept or
    // the run changed nothing; else why no record could be kept (the rows
    // stay: a missing record costs only the undo).
    std::string seal();

private:
    Connection& connection_;
    std::unique_ptr<jet::UndoRecorder> recorder_;
};

// Takes back the last run recorded on `file` (opened with `password`), as
// long as nothing changed the file since. Throws db::Error when the file
// cannot be opened or written.
class LastRunUndo {
public:
    LastRunUndo(const std::string& file, const std::string& password);
    ~LastRunUndo();
    LastRunUndo(const LastRunUndo&) = delete;
    LastRunUndo& operator=(const LastRunUndo&) = delete;

    // Why the run cannot be taken back; empty when it can.
    std::string refusal() const;
    void apply();

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace db
