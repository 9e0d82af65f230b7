// Sorting more entries than memory should hold, so that a check of a whole
// file needs no more memory for a large table than for a small one: entries
// gather in a buffer of a fixed size; each time it fills, it is sorted and
// written out as one run to a temporary file that has no name (it goes when
// the sorter or the process ends), and reading merges the runs.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "jet/core/bytes.h"

namespace jet {

// An entry in order: its key, bytes compared unsigned and a shorter key
// first when it begins the other, then its number. The mark rides along
// outside the order.
struct SortedEntry {
    ByteSpan key;
    std::uint64_t number = 0;
    std::uint8_t mark = 0;
};

std::strong_ordering compareEntries(const SortedEntry& a, const SortedEntry& b);

class ExternalSorter {
public:
    class Reader;

    // `memoryBytes` bounds the buffer of entries not yet written out.
    explicit ExternalSorter(std::size_t memoryBytes);
    ~ExternalSorter();
    ExternalSorter(ExternalSorter&&) noexcept;
    ExternalSorter& operator=(ExternalSorter&&) = delete;

    // Throws std::system_error when a full buffer cannot be written out.
    void add(ByteSpan key, std::uint64_t number, std::uint8_t mark = 0);
    std::uint64_t size() const { return count_; }

    // The entries in order, as often as asked for. The first reader ends the
    // adding: add() throws Error(Usage) after it.
    Reader read();

private:
    struct Run {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    bool fits(std::size_t recordSize) const;
    void sortBuffer();
    void spill();

    std::size_t memoryBytes_;
    Bytes buffer_;                        // records back to back, see external_sorter.cpp
    std::vector<std::uint32_t> offsets_;  // where each record of the buffer begins
    std::uint64_t count_ = 0;
    bool reading_ = false;
    int file_ = -1;
    std::uint64_t fileSize_ = 0;
    std::vector<Run> runs_;
};

class ExternalSorter::Reader {
public:
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) = delete;

    // The next entry, valid until the following call; nullptr after the
    // last. Throws std::system_error when a run cannot be read back.
    const SortedEntry* next();

private:
    friend class ExternalSorter;
    class RunCursor;

    explicit Reader(const ExternalSorter& sorter);
    const SortedEntry* nextInMemory();
    const SortedEntry* nextMerged();
    bool before(std::size_t a, std::size_t b) const;

    const ExternalSorter& sorter_;
    std::size_t memoryAt_ = 0;
    SortedEntry current_;
    std::vector<RunCursor> cursors_;
    std::vector<std::size_t> heap_;  // cursors with an entry, the least on top
    std::size_t last_ = SIZE_MAX;    // the cursor whose entry was handed out last
};

}  // namespace jet
