#include "db/whole_write.h"

#include "db/connection.h"
#include "db/error.h"
#include "jet/database.h"

namespace db {

WholeWrite::WholeWrite(Connection& connection) : connection_(connection) {
    throughEngine([&] { engineDatabase(connection_).pager().holdUntilCommit(); });
}

WholeWrite::~WholeWrite() {
    if (ended_) return;
    try {
        discard();
    } catch (const Error&) {
        // The pager keeps its journal when it cannot put the file back; the
        // next open does.
    }
}

void WholeWrite::commit() {
    ended_ = true;
    throughEngine([&] {
        jet::Pager& pager = engineDatabase(connection_).pager();
        // A lost group left nothing behind: no group began after it.
        if (!pager.releaseHold())
            throw jet::Error(jet::ErrorCode::Io, "the rows were dropped after a failure of the file; none is stored");
        pager.commit();
    });
}

void WholeWrite::discard() {
    ended_ = true;
    throughEngine([&] {
        jet::Pager& pager = engineDatabase(connection_).pager();
        pager.rollback();
        pager.releaseHold();
    });
}

}  // namespace db
