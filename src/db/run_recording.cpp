/*
 * Links the data layer to the engine's undo records. RunRecording hands the pager an UndoRecorder
 * for the length of one run, then seals the record. LastRunUndo opens its own read/write pager on
 * a file to check whether the last recorded run can be taken back, and to apply that.
 */
#include "db/run_recording.h"

#include "db/connection.h"
#include "db/error.h"
#include "jet/database.h"
#include "jet/storage/undo_record.h"

namespace db {

RunRecording::RunRecording(Connection& connection) : connection_(connection) {
    throughEngine([&] {
        jet::Pager& pager = engineDatabase(connection_).pager();
        recorder_ = std::make_unique<jet::UndoRecorder>(pager.io(), pager.path());
        pager.recordInto(recorder_.get());
    });
}

RunRecording::~RunRecording() {
    // Stops the pager from recording into a recorder about to be destroyed; skipped once the
    // connection is closed.
    if (recorder_ && connection_.IsOpen()) engineDatabase(connection_).pager().recordInto(nullptr);
}

std::string RunRecording::seal() {
    return throughEngine([&]() -> std::string {
        jet::Pager& pager = engineDatabase(connection_).pager();
        // Recording stops before the checks, so nothing more goes into the record while it is
        // sealed.
        pager.recordInto(nullptr);
        // A group the run could not end leaves the file as no record knows it.
        if (pager.writing()) return "the last rows are not in the file";
        const jet::UndoRecorder::Sealed sealed = recorder_->seal(pager);
        return sealed == jet::UndoRecorder::Sealed::Failed ? recorder_->failure() : std::string();
    });
}

struct LastRunUndo::Engine {
    Engine(const std::string& file, const std::string& password)
        : pager(file, password, jet::Pager::Mode::ReadWrite), undo(pager) {}
    jet::Pager pager;
    jet::RunUndo undo;
};

LastRunUndo::LastRunUndo(const std::string& file, const std::string& password) {
    throughEngine([&] { engine_ = std::make_unique<Engine>(file, password); });
}

LastRunUndo::~LastRunUndo() = default;

std::string LastRunUndo::refusal() const { return engine_->undo.refusal(); }

void LastRunUndo::apply() {
    throughEngine([&] { engine_->undo.apply(); });
}

}  // namespace db
