// The changes made under a savepoint, so that a row refused halfway leaves
// everything as it was before the row: each change is recorded as it is
// made and undone newest first, or forgotten when the row is kept.
// Savepoints do not nest. The pager, the index trees and the table writers
// each keep one, with a change of their own kind.
#pragma once

#include <utility>
#include <vector>

namespace jet {

template <class Change>
class UndoLog {
public:
    void begin() {
        open_ = true;
        changes_.clear();
    }
    bool open() const { return open_; }
    void record(Change change) { changes_.push_back(std::move(change)); }
    // Keeps the changes.
    void release() {
        open_ = false;
        changes_.clear();
    }
    // Undoes the changes, newest first, and ends the savepoint.
    template <class Undo>
    void rollback(Undo undo) {
        for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) undo(*it);
        release();
    }

private:
    bool open_ = false;
    std::vector<Change> changes_;
};

}  // namespace jet
