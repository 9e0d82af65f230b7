// The rollback journal beside a database file ("<file>-journal"). For the
// write group being committed it holds the original bytes of every page the
// group overwrites, a checksum of the new content of every page the group
// writes, and the file's size before and after. The writer keeps the journal
// open while it writes and rewrites it for each group; once a group is in the
// file, the journal's first bytes are overwritten so that it no longer counts.
//
// A journal counts only when it is whole: header, entries and trailer in
// place and the checksum over them right. A journal torn while it was being
// written means the database file was not touched yet.
//
// Undoing a group from a journal that counts (recover()):
//  - every page holds its new content and the file has its new size: the
//    group reached the file whole, and there is nothing to undo;
//  - otherwise every 512-byte sector of every page holds either its original
//    or its new content (a power cut may tear a page between the two): the
//    originals are put back and the file is cut to its old size;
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

#include "jet/bytes.h"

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
    PageSums newSums;  // of the page as the group writes it
    Bytes original;    // as stored, encoded; empty for a page past the old end of the file
};

struct Journal {
    std::uint32_t pageSize = 0;
    std::uint64_t originalSize = 0;
    std::uint64_t newSize = 0;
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

    // A journal of no pages whose new size is kUnknownSize undoes only the
    // file's growth: it covers pages written ahead of their group's commit.
    static constexpr std::uint64_t kUnknownSize = UINT64_MAX;
    void start(std::uint32_t pageSize, std::uint32_t pageCount, std::uint64_t originalSize, std::uint64_t newSize);
    // `original` is null for a page past the old end of the file.
    void add(std::uint32_t page, const PageSums& newSums, const std::uint8_t* original);
    // Writes the trailer; with `sync` the whole journal is on the disk when
    // this returns.
    void finish(bool sync);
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
    std::uint64_t sequence_ = 0;
};

// The journal at `path` when it counts; nothing when it is missing, torn or
// no longer counts. Throws Error(Io) when it exists but cannot be read.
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
