// The undo record of a run: what a run of writes to a database file (an
// append) changed, kept beside the file as "<file>.vellamond-undo", so that
// the run can be taken back while nothing else has changed the file since.
//
// It holds, as the file stores them (encrypted pages stay encrypted), the
// original of every page the run overwrote and the file's size before the
// run; and, once sealed, a checksum of every page the run left changed (the
// pages it appended too) and the size it left. Pages the run appended need no
// original: cutting the file back removes them.
//
// The recorder streams originals into "<record>.part" as the pager journals
// them, the first time each page is overwritten in the run, so a run of any
// size costs little memory; it keeps only the checksum the journal gives
// each page the run puts into the file (eight bytes a page), so that the
// seal reads nothing back. seal() adds the checksums and a checksum over the
// whole record, flushes it and renames it over the record of the run before:
// a run killed before then leaves only the unsealed part, which undo never
// reads, and a record torn on the disk fails its checksum. A run that left
// the file as it found it keeps no record and leaves the earlier one.
//
// RunUndo takes a run back under the pager's write lock and journal
// (Pager::rewind): the originals go back and the file is cut to its old size
// in one group, so a kill leaves the file before or after, never between.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/storage/file_io.h"

namespace jet {

class Pager;

std::string undoRecordPath(const std::string& databasePath);

class UndoRecorder {
public:
    UndoRecorder(FileIo& io, std::string databasePath);
    // An unsealed record is removed; the record of the run before stays.
    ~UndoRecorder();
    UndoRecorder(const UndoRecorder&) = delete;
    UndoRecorder& operator=(const UndoRecorder&) = delete;

    // The pager calls these (pager.h): when the run first journals, with the
    // file's size then, and for each original it journals.
    void runStarts(std::uint64_t size, std::uint32_t pageSize);
    void captured(std::uint32_t page, const std::uint8_t* original);
    // A group put `page` into the file with content of checksum `sum`
    // (PageSums::page); it counts once the group is committed.
    void listed(std::uint32_t page, std::uint64_t sum) { pending_.emplace_back(page, sum); }
    void groupEnded(bool committed);

    enum class Sealed { Kept, NothingChanged, Failed };
    // Seals the record with what the file now holds; the run's groups must
    // be committed. Failed leaves the reason in failure(): the run itself is
    // not affected by a record that could not be kept.
    Sealed seal(Pager& pager);
    const std::string& failure() const { return failure_; }

private:
    void create();
    void append(const std::uint8_t* data, std::size_t size);
    void flushBuffer();
    void fail(const std::exception& e);
    void piece(const std::uint8_t* data, std::size_t size);
    bool changedFile(std::uint64_t newSize) const;
    void writeSums(Pager& pager, std::uint64_t newSize);
    void writeFooter(std::uint64_t newSize);
    void publish();
    void removePart();

    FileIo& io_;
    std::string recordPath_, partPath_;
    int fd_ = -1;
    bool started_ = false;
    std::uint32_t pageSize_ = 0;
    std::uint64_t oldSize_ = 0;
    std::uint32_t oldPages_ = 0;
    struct Kept {
        std::uint64_t originalSum, leftSum;
    };
    std::unordered_map<std::uint32_t, Kept> kept_;
    // The checksums of the pages past the old end, from oldPages_ on; 0 for
    // one not listed yet.
    std::vector<std::uint64_t> appended_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pending_;  // of the open group
    Bytes buffer_;
    off_t written_ = 0;
    std::uint64_t sum_ = 0;
    std::uint64_t sumCount_ = 0;
    std::string failure_;
};

// Takes back the run of the record beside the pager's file. The constructor
// takes the write lock (Error(InUse) when another writer holds the file),
// reads the record and compares the file with what the run left; refusal()
// says why the run cannot be taken back, empty when it can.
class RunUndo {
public:
    explicit RunUndo(Pager& pager);
    // Without apply(), the file is left as it is.
    ~RunUndo();
    RunUndo(const RunUndo&) = delete;
    RunUndo& operator=(const RunUndo&) = delete;

    const std::string& refusal() const { return refusal_; }
    // Puts the originals back, cuts the file to its old size and removes the
    // record. Throws Error when the file fails; the journal then puts it back.
    void apply();

    struct Record;

private:
    void compare();

    Pager& pager_;
    std::unique_ptr<Record> record_;
    std::string refusal_;
};

}  // namespace jet
