// The rollback journal beside a database file ("<file>-journal"). For the
// write group being committed it holds the original bytes of every page the
// group overwrites, a checksum of each content the group gives a page in the
// file, and the file's size before and after. The writer keeps the journal
// open while it writes and rewrites it for each group; once a group is in the
// file, the journal's first bytes are overwritten so that it no longer counts.
//
// A group's journal is a chain of segments, appended one after the other
// from the start of the file: the first when the group first puts a page
// into the file, then one for each later batch of pages it puts there ahead
// of its commit (pager.h), and last the commit's own, the only one that
// gives the file's new size. Each segment is whole only with its header,
// entries and trailer in place and a checksum that runs on from the segment
// before. The journal counts when its first segment is whole, and holds its
// whole segments up to the first that is not: a segment torn while it was
// being written means that its pages were not put into the file yet, since
// the writer flushes a segment to the disk before it writes a page it lists
// over an older one. A page's original is written once per group, in the
// first segment that lists it; a page put into the file again is listed
// again with the checksum of its new content.
//
// Undoing a group from a journal that counts (recover()):
//  - every page holds the last content the journal lists for it and the
//    file has its new size: the group reached the file whole, and there is
//    nothing to undo;
//  - otherwise every 512-byte sector of every page the group found in the
//    file holds its original or a content the journal lists (a power cut may
//    tear a page between them): the originals are put back and the file is
//    cut to its old size; pages past the old size go with the cut;
//  - some sector holds neither, or the file has grown past the group: another
//    program wrote the file since. Nothing is touched, the journal is kept,
//    and recover() says so.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/core/bytes.h"

namespace jet {

class FileIo;

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMaxSectors = 16;

// Checksums of a page: of the whole page, and of each sector.
struct PageSums {
    std::uint64_t page = 0;
    std::size_t sectorCount = 0;
    std::array<std::uint32_t, kMaxSectors> sectors{};
};

// The sums of a page as stored. A page of no whole number of sectors (none
// of the formats has one) counts as a single sector.
PageSums pageSums(ByteSpan page);

struct JournalPage {
    std::uint32_t page = 0;
    PageSums newSums;                   // of the last content the group gave the page
    std::vector<PageSums> earlierSums;  // of contents it was given in the file before that
    std::uint64_t originalAt = 0;       // where the original lies in the journal; 0 past the old end of the file
    bool hasOriginal() const { return originalAt != 0; }
};

struct Journal {
    std::string path;  // where the originals are read from
    std::uint32_t pageSize = 0;
    std::uint64_t originalSize = 0;
    std::uint64_t newSize = 0;  // kUnknownSize until the commit's segment
    std::vector<JournalPage> pages;
    // Written by an earlier version of this program: originals only, put back
    // without the checks above.
    bool legacy = false;
};

// The journal the writer keeps open. Entries are streamed to the file, so a
// large group needs no second copy of its pages in memory.
class JournalFile {
public:
    JournalFile(FileIo& io, std::string path) : io_(io), path_(std::move(path)) {}
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const std::string& path() const { return path_; }
    bool isOpen() const { return fd_ >= 0; }
    // Opens the journal, creating it with `mode` when missing; with `sync` a
    // new journal's entry in its folder is flushed too, so that a power cut
    // cannot lose it. Throws Error(Io).
    void open(mode_t mode, bool sync);

    // The new size of every segment but the commit's.
    static constexpr std::uint64_t kUnknownSize = UINT64_MAX;
    // Starts a new group's journal: its first segment goes at the start of
    // the file.
    void start(std::uint32_t pageSize, std::uint64_t originalSize);
    // Whether the group's first segment has been begun.
    bool started() const { return segments_ > 0; }
    // Begins a segment of `count` entries.
    void beginSegment(std::uint32_t count, std::uint64_t newSize);
    // `original` is null for a page past the old end of the file and for a
    // page an earlier segment of the group gave the original of.
    void add(std::uint32_t page, const PageSums& newSums, const std::uint8_t* original);
    // Writes the segment's trailer; with `sync` the whole journal is on the
    // disk when this returns.
    void endSegment(bool sync);
    // Makes the journal no longer count.
    void invalidate();
    void closeAndRemove();

private:
    void append(const std::uint8_t* data, std::size_t size);
    void flushBuffer();

    FileIo& io_;
    std::string path_;
    int fd_ = -1;
    Bytes buffer_;
    off_t written_ = 0;
    std::uint64_t sum_ = 0;
    std::uint32_t pageSize_ = 0;
    std::uint64_t originalSize_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint32_t segments_ = 0;
    std::uint32_t entriesLeft_ = 0;
};

// The journal at `path` when it counts; nothing when it is missing, torn or
// no longer counts. Reads the journal through once and keeps only where
// each original lies, so a journal of any size is read in little memory.
// Throws Error(Io) when it exists but cannot be read.
std::optional<Journal> readJournal(FileIo& io, const std::string& path);

enum class Recovery { NothingToUndo, Undone };

// Why a group is undone. A writer whose own commit failed holds the file,
// and a failed flush may have left every new page in place without any of
// them being safe: its group is undone whatever the file holds.
enum class Interrupted { ByACrash, ByAFailedCommit };

// Undoes the group of `journal` on the database file open for writing as
// `fd`, as described above, and flushes the file. Throws Error(Io) when the
// file cannot be written or another program changed it since.
Recovery recover(FileIo& io, int fd, const std::string& path, const Journal& journal,
                 Interrupted by = Interrupted::ByACrash);

}  // namespace jet
