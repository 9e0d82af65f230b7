/*
 * Writes a rollback journal for a group of page writes, reads it back and uses it after an
 * interruption to put the database file back. JournalFile builds a journal in the order open,
 * start, add for each page, finish; each piece goes through a buffer flushed at 1 MiB and is
 * folded into a running checksum that the trailer stores. readJournal tells the current layout
 * from the first one by the magic; the current layout keeps, for each page, sums of its new
 * content and optionally its original. recover uses these: after a crash, a file whose pages all
 * hold their new content and whose size is the new size is left alone; otherwise originals are
 * written back and the file is cut to its old size.
 */
#include "jet/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "jet/error.h"
#include "jet/file_io.h"

namespace jet {

namespace {

// A journal is recognised only by these first eight bytes; invalidate() zeroes them.
constexpr char kMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '2'};
constexpr char kTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '2'};
// magic, sequence, page size, page count, size before, size after, spare
constexpr std::size_t kHeaderSize = 8 + 8 + 4 + 4 + 8 + 8 + 8;
// page, whether the original follows, checksum of the new content, then
// the checksums of its sectors (entrySumsSize)
constexpr std::size_t kEntryHeaderSize = 4 + 4 + 8;
// The running checksum, then the trailer mark; parse reads the sum at the mark's offset minus
// eight.
constexpr std::size_t kTrailerSize = 8 + 8;
constexpr std::size_t kBufferSize = 1 << 20;

// The first version: originals only, with a checksum of its own.
constexpr char kLegacyMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '1'};
constexpr char kLegacyTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '1'};
// Magic, page size at 8, original size at 12, page count at 20.
constexpr std::size_t kLegacyHeaderSize = 8 + 4 + 8 + 4;

constexpr std::uint64_t kSeed = 1469598103934665603ull;

std::uint64_t mixWord(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// A mix over whole 64-bit words: a journal torn anywhere fails it. Every
// piece of the journal is a multiple of eight bytes long, so the sum can be
// taken piece by piece as it is written; an original page enters it by its
// own checksum.
std::uint64_t mixWords(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    // Bytes past the last whole word are not mixed in here; callers either pass whole words or, as
    // legacyChecksum does, fold the tail themselves.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = mixWord(h, w);
    }
    return h;
}

std::uint64_t legacyChecksum(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = mixWords(kSeed ^ n, p, n);
    // Example with n = 13: bytes 0 to 7 go through mixWords, bytes 8 to 12 through this loop one
    // at a time.
    for (std::size_t i = n / 8 * 8; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Four words at a time, each pair of them multiplied together whole, in two
// lanes so that the multiplications overlap: several gigabytes a second, and
// any change to the bytes changes the sum.
std::uint64_t bytesSum(const std::uint8_t* p, std::size_t n) {
    auto fold = [](std::uint64_t a, std::uint64_t b) {
        __extension__ using Wide = unsigned __int128;
        Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    };
    std::uint64_t left = kSeed ^ n, right = kSeed + 7;
    std::size_t i = 0;
    // Whole 32-byte blocks feed the two lanes; the remaining up to 31 bytes continue from the left
    // lane through mixWords, and the right lane is mixed in last.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        left = fold(w[0] ^ 0xA0761D6478BD642Full ^ left, w[1] ^ 0xE7037ED1A0B428DBull);
        right = fold(w[2] ^ 0x8EBC6AF09C88C6E3ull ^ right, w[3] ^ 0x589965CC75374CC3ull);
    }
    return mixWord(mixWords(left, p + i, n - i), right);
}

// A page that is not a whole number of sectors is summed as one single sector.
std::size_t sectorCount(std::size_t pageSize) { return pageSize % kSectorSize == 0 ? pageSize / kSectorSize : 1; }

// The sector sums of an entry, padded to whole words.
std::size_t sumsSize(std::size_t sectors) { return (sectors * 4 + 7) / 8 * 8; }

Bytes readWholeFile(FileIo& io, const std::string& path) {
    int fd = io.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        // A missing journal reads as empty, which readJournal turns into no journal.
        if (errno == ENOENT) return {};
        throw Error(ErrorCode::Io, "cannot read the journal \"" + path + "\": " + systemReason());
    }
    Bytes b;
    std::uint8_t chunk[65536];
    for (off_t at = 0;;) {
        ssize_t n = io.pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The reason is taken before close() so that close cannot change the errno it reports.
            std::string reason = systemReason();
            io.close(fd);
            throw Error(ErrorCode::Io, "cannot read the journal \"" + path + "\": " + reason);
        }
        if (n == 0) break;
        b.insert(b.end(), chunk, chunk + n);
        at += n;
    }
    io.close(fd);
    return b;
}

// Any size, page-size, trailer or checksum mismatch yields no journal rather than an error. The
// size must match exactly: with page size 4096 and 2 pages, body is 24 + 2 × 4100 = 8224 and the
// file 8240 bytes.
std::optional<Journal> parseLegacy(const Bytes& b) {
    if (b.size() < kLegacyHeaderSize + kTrailerSize) return std::nullopt;
    Journal j;
    j.legacy = true;
    j.pageSize = u32(b, 8);
    j.originalSize = u64(b, 12);
    std::size_t count = u32(b, 20);
    if (j.pageSize == 0 || j.pageSize > 65536) return std::nullopt;
    std::size_t body = kLegacyHeaderSize + count * (4 + static_cast<std::size_t>(j.pageSize));
    if (b.size() != body + kTrailerSize || std::memcmp(b.data() + body + 8, kLegacyTrailer, 8) != 0 ||
        u64(b, body) != legacyChecksum(b.data(), body))
        return std::nullopt;
    for (std::size_t i = 0, at = kLegacyHeaderSize; i < count; ++i, at += 4 + j.pageSize) {
        JournalPage p;
        p.page = u32(b, at);
        p.original.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 4 + j.pageSize));
        j.pages.push_back(std::move(p));
    }
    return j;
}

// The sequence at offset 8 is not read back. The sum is rebuilt in the same order add() built it,
// so any torn or mixed write makes the comparison with the trailer fail.
std::optional<Journal> parse(const Bytes& b) {
    if (b.size() < kHeaderSize + kTrailerSize) return std::nullopt;
    Journal j;
    j.pageSize = u32(b, 16);
    const std::size_t count = u32(b, 20);
    j.originalSize = u64(b, 24);
    j.newSize = u64(b, 32);
    // The page size must be a multiple of eight so that every piece is whole words for mixWords.
    if (j.pageSize == 0 || j.pageSize > kMaxSectors * kSectorSize || j.pageSize % 8 != 0) return std::nullopt;
    const std::size_t sectors = sectorCount(j.pageSize);
    const std::size_t entrySize = kEntryHeaderSize + sumsSize(sectors);
    std::uint64_t sum = mixWords(kSeed, b.data(), kHeaderSize);
    std::size_t at = kHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (b.size() < at + entrySize) return std::nullopt;
        sum = mixWords(sum, b.data() + at, entrySize);
        JournalPage p;
        p.page = u32(b, at);
        bool hasOriginal = u32(b, at + 4) != 0;
        p.newSums.page = u64(b, at + 8);
        p.newSums.sectorCount = sectors;
        for (std::size_t k = 0; k < sectors; ++k) p.newSums.sectors[k] = u32(b, at + kEntryHeaderSize + 4 * k);
        at += entrySize;
        if (hasOriginal) {
            if (b.size() < at + j.pageSize) return std::nullopt;
            p.original.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                              b.begin() + static_cast<std::ptrdiff_t>(at + j.pageSize));
            // An original enters the sum by its page sum, as add() puts it in.
            sum = mixWord(sum, pageSums(p.original).page);
            at += j.pageSize;
        }
        j.pages.push_back(std::move(p));
    }
    // Bytes of an older, longer journal may follow the trailer.
    if (b.size() < at + kTrailerSize || std::memcmp(b.data() + at + 8, kTrailer, 8) != 0 || u64(b, at) != sum)
        return std::nullopt;
    return j;
}

// Syncs the folder so that a newly created journal's name reaches the disk; a folder that cannot
// be opened is skipped silently.
void syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Each sector's 64-bit sum is folded into the page sum, which starts from the page size; only its
// low 32 bits are kept per sector.
PageSums pageSums(ByteSpan page) {
    PageSums sums;
    sums.sectorCount = sectorCount(page.size());
    const std::size_t sector = page.size() / sums.sectorCount;
    sums.page = kSeed ^ page.size();
    for (std::size_t k = 0; k < sums.sectorCount; ++k) {
        std::uint64_t h = bytesSum(page.data() + k * sector, sector);
        sums.sectors[k] = static_cast<std::uint32_t>(h);
        sums.page = mixWord(sums.page, h);
    }
    return sums;
}

JournalFile::~JournalFile() {
    // The journal file is closed but not removed.
    if (fd_ >= 0) io_.close(fd_);
}

void JournalFile::open(mode_t mode, bool sync) {
    if (fd_ >= 0) return;
    // Checked before open() creates the file, so only a newly created journal syncs its folder.
    bool existed = ::access(path_.c_str(), F_OK) == 0;
    fd_ = io_.open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd_ < 0) throw Error(ErrorCode::Io, "cannot create the journal \"" + path_ + "\": " + systemReason());
    if (!existed && sync) syncFolderOf(path_);
    std::random_device random;
    // A random start, incremented by each start(), so consecutive journals in the file carry
    // different sequence numbers.
    sequence_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

void JournalFile::append(const std::uint8_t* data, std::size_t size) {
    // The sum is updated as bytes are buffered, so the trailer covers exactly what went through
    // append().
    sum_ = mixWords(sum_, data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

void JournalFile::flushBuffer() {
    // Writes at written_, which start() resets to zero; the file is never truncated, so an older
    // longer journal may remain after the new trailer.
    writeFully(io_, fd_, buffer_.data(), buffer_.size(), written_, "the journal \"" + path_ + "\"");
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
}

void JournalFile::start(std::uint32_t pageSize, std::uint32_t pageCount, std::uint64_t originalSize,
                        std::uint64_t newSize) {
    if (fd_ < 0) throw Error(ErrorCode::Usage, "the journal is not open");
    buffer_.clear();
    // Room for the flush threshold plus one more entry and page, so adds between flushes need not
    // grow the buffer.
    buffer_.reserve(kBufferSize + pageSize + kEntryHeaderSize);
    written_ = 0;
    sum_ = kSeed;
    pageSize_ = pageSize;
    Bytes h(kHeaderSize, 0);
    std::memcpy(h.data(), kMagic, 8);
    put64(h, 8, ++sequence_);
    put32(h, 16, pageSize);
    put32(h, 20, pageCount);
    put64(h, 24, originalSize);
    put64(h, 32, newSize);
    append(h.data(), h.size());
}

void JournalFile::add(std::uint32_t page, const PageSums& newSums, const std::uint8_t* original) {
    // Zero-filled so the padding after the sector sums is written as zeros.
    std::uint8_t e[kEntryHeaderSize + kMaxSectors * 4] = {};
    MutableByteSpan entry(e, sizeof e);
    put32(entry, 0, page);
    put32(entry, 4, original ? 1 : 0);
    put64(entry, 8, newSums.page);
    for (std::size_t k = 0; k < newSums.sectorCount; ++k) put32(entry, kEntryHeaderSize + 4 * k, newSums.sectors[k]);
    append(e, kEntryHeaderSize + sumsSize(newSums.sectorCount));
    if (!original) return;
    // The original is added by its page sum, not word by word, matching parse().
    sum_ = mixWord(sum_, pageSums(ByteSpan(original, pageSize_)).page);
    buffer_.insert(buffer_.end(), original, original + pageSize_);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

void JournalFile::finish(bool sync) {
    std::uint8_t t[kTrailerSize];
    MutableByteSpan trailer(t, sizeof t);
    put64(trailer, 0, sum_);
    std::memcpy(t + 8, kTrailer, 8);
    // The trailer bypasses append() so that it does not change the sum it carries.
    buffer_.insert(buffer_.end(), t, t + sizeof t);
    flushBuffer();
    if (sync && io_.sync(fd_) != 0)
        throw Error(ErrorCode::Io, "cannot flush the journal \"" + path_ + "\": " + systemReason());
}

void JournalFile::invalidate() {
    static constexpr std::uint8_t kBlank[8] = {};
    // Written straight to offset 0 and not through the buffer; the zeroed magic makes readJournal
    // return no journal.
    writeFully(io_, fd_, kBlank, sizeof kBlank, 0, "the journal \"" + path_ + "\"");
}

void JournalFile::closeAndRemove() {
    if (fd_ < 0) return;
    // The name is removed before the descriptor is closed; a journal never opened is left alone.
    io_.unlink(path_.c_str());
    io_.close(fd_);
    fd_ = -1;
}

std::optional<Journal> readJournal(FileIo& io, const std::string& path) {
    Bytes b = readWholeFile(io, path);
    // Files with neither magic, including empty or missing ones, yield no journal.
    if (b.size() >= 8 && std::memcmp(b.data(), kMagic, 8) == 0) return parse(b);
    if (b.size() >= 8 && std::memcmp(b.data(), kLegacyMagic, 8) == 0) return parseLegacy(b);
    return std::nullopt;
}

namespace {

enum class PageState { New, Old, Foreign };

// What a page of the group holds now: its new content; its original, or
// nothing yet past the old end of the file, or a mix of the two sector by
// sector, as a power cut leaves a page (all of these are Old, and put back);
// or something else.
PageState stateOf(const JournalPage& p, ByteSpan current, bool present) {
    // A page not in the file counts as Old when it had no original, since it lay past the old end;
    // one that had an original is Foreign.
    if (!present) return p.original.empty() ? PageState::Old : PageState::Foreign;
    const PageSums now = pageSums(current);
    if (now.page == p.newSums.page) return PageState::New;
    const std::size_t sector = current.size() / now.sectorCount;
    for (std::size_t k = 0; k < now.sectorCount; ++k) {
        ByteSpan part = current.subspan(k * sector, sector);
        // Each sector must match either its new sum or the original byte for byte, zeros standing
        // in when there is no original. Sectors 0 and 1 new with 2 and 3 old gives Old.
        bool isNew = now.sectors[k] == p.newSums.sectors[k];
        bool isOld = p.original.empty() ? std::all_of(part.begin(), part.end(), [](std::uint8_t b) { return b == 0; })
                                        : std::equal(part.begin(), part.end(),
                                                     p.original.begin() + static_cast<std::ptrdiff_t>(k * sector));
        if (!isNew && !isOld) return PageState::Foreign;
    }
    return PageState::Old;
}

[[noreturn]] void changedSince(const std::string& path) {
    // Throwing here leaves both the file and the journal untouched.
    throw Error(ErrorCode::Io, "the database \"" + path +
                                   "\" was changed by another program after a write to it was interrupted; the file is "
                                   "left as it is, and so is the journal that could undo the write");
}

// Whether the group reached the file whole; throws when another program
// changed the file since.
bool reachedFileWhole(FileIo& io, int fd, const std::string& path, const Journal& j, std::uint64_t size) {
    // A file longer than both recorded sizes was grown by someone else; this test is skipped when
    // the new size is unknown.
    if (j.newSize != JournalFile::kUnknownSize && size > std::max(j.newSize, j.originalSize)) changedSince(path);
    bool whole = size == j.newSize;
    Bytes page(j.pageSize);
    for (const JournalPage& p : j.pages) {
        const std::uint64_t at = static_cast<std::uint64_t>(p.page) * j.pageSize;
        const bool present = at + j.pageSize <= size;
        if (present) readFully(io, fd, page.data(), page.size(), static_cast<off_t>(at), "\"" + path + "\"");
        PageState state = stateOf(p, page, present);
        if (state == PageState::Foreign) changedSince(path);
        // The loop continues after whole turns false so that every page is still checked for
        // Foreign content.
        whole = whole && state == PageState::New;
    }
    return whole;
}

}  // namespace

// Only a crash with a current-layout journal can skip the undo; any other interruption always
// writes the originals back.
Recovery recover(FileIo& io, int fd, const std::string& path, const Journal& j, Interrupted by) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, "cannot examine \"" + path + "\": " + systemReason());
    // A journal of the first version holds no new sums to check against.
    if (by == Interrupted::ByACrash && !j.legacy &&
        reachedFileWhole(io, fd, path, j, static_cast<std::uint64_t>(st.st_size)))
        return Recovery::NothingToUndo;
    const std::string what = "\"" + path + "\" while undoing an interrupted write";
    // Pages without an original are not written; they lay past the old end and the truncation
    // below removes them.
    for (const JournalPage& p : j.pages)
        if (!p.original.empty())
            writeFully(io, fd, p.original.data(), p.original.size(), static_cast<off_t>(p.page) * j.pageSize, what);
    if (io.truncate(fd, static_cast<off_t>(j.originalSize)) != 0)
        throw Error(ErrorCode::Io, "cannot restore the size of " + what + ": " + systemReason());
    if (io.sync(fd) != 0) throw Error(ErrorCode::Io, "cannot flush " + what + ": " + systemReason());
    return Recovery::Undone;
}

}  // namespace jet
