#include "jet/storage/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <unordered_map>

#include "jet/core/error.h"
#include "jet/storage/file_io.h"

namespace jet {

namespace {

// The current journal: a chain of segments.
constexpr char kMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '3'};
constexpr char kTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '3'};
// The second version: one segment of the same layout.
constexpr char kSingleMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '2'};
constexpr char kSingleTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '2'};
// magic, sequence, page size, entry count, size before, size after,
// segment number, spare
constexpr std::size_t kHeaderSize = 8 + 8 + 4 + 4 + 8 + 8 + 4 + 4;
// page, whether the original follows, checksum of the new content, then
// the checksums of its sectors (entrySumsSize)
constexpr std::size_t kEntryHeaderSize = 4 + 4 + 8;
constexpr std::size_t kTrailerSize = 8 + 8;
constexpr std::size_t kBufferSize = 1 << 20;

// The first version: originals only, with a checksum of its own.
constexpr char kLegacyMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '1'};
constexpr char kLegacyTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '1'};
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
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = mixWord(h, w);
    }
    return h;
}

std::uint64_t legacyChecksum(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = mixWords(kSeed ^ n, p, n);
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
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        left = fold(w[0] ^ 0xA0761D6478BD642Full ^ left, w[1] ^ 0xE7037ED1A0B428DBull);
        right = fold(w[2] ^ 0x8EBC6AF09C88C6E3ull ^ right, w[3] ^ 0x589965CC75374CC3ull);
    }
    return mixWord(mixWords(left, p + i, n - i), right);
}

std::size_t sectorCount(std::size_t pageSize) { return pageSize % kSectorSize == 0 ? pageSize / kSectorSize : 1; }

// The sector sums of an entry, padded to whole words.
std::size_t sumsSize(std::size_t sectors) { return (sectors * 4 + 7) / 8 * 8; }

// Reads a file from its start in large pieces, keeping count of where it is.
class SequentialReader {
public:
    SequentialReader(FileIo& io, int fd, std::string path) : io_(io), fd_(fd), path_(std::move(path)) {}

    std::uint64_t offset() const { return offset_; }

    // False when the file ends first.
    bool read(std::uint8_t* out, std::size_t size) {
        while (size > 0) {
            if (at_ == buffer_.size() && !fill()) return false;
            const std::size_t n = std::min(size, buffer_.size() - at_);
            std::memcpy(out, buffer_.data() + at_, n);
            at_ += n;
            offset_ += n;
            out += n;
            size -= n;
        }
        return true;
    }

private:
    bool fill() {
        buffer_.resize(kBufferSize);
        ssize_t n;
        do n = io_.pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(fileAt_));
        while (n < 0 && errno == EINTR);
        if (n < 0) throw Error(ErrorCode::Io, "cannot read the journal \"" + path_ + "\": " + systemReason());
        buffer_.resize(static_cast<std::size_t>(n));
        fileAt_ += static_cast<std::uint64_t>(n);
        at_ = 0;
        return n > 0;
    }

    FileIo& io_;
    int fd_;
    std::string path_;
    Bytes buffer_;
    std::size_t at_ = 0;
    std::uint64_t fileAt_ = 0;
    std::uint64_t offset_ = 0;
};

// A journal file open for reading, closed on the way out.
class OpenJournal {
public:
    OpenJournal(FileIo& io, const std::string& path) : io_(io) {
        fd_ = io.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd_ < 0 && errno != ENOENT)
            throw Error(ErrorCode::Io, "cannot read the journal \"" + path + "\": " + systemReason());
    }
    ~OpenJournal() {
        if (fd_ >= 0) io_.close(fd_);
    }
    OpenJournal(const OpenJournal&) = delete;
    OpenJournal& operator=(const OpenJournal&) = delete;
    bool exists() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    FileIo& io_;
    int fd_ = -1;
};

Bytes readWholeFile(FileIo& io, int fd, const std::string& path) {
    SequentialReader in(io, fd, path);
    Bytes b;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::uint64_t before = in.offset();
        const bool full = in.read(chunk, sizeof chunk);
        b.insert(b.end(), chunk, chunk + (in.offset() - before));
        if (!full) return b;
    }
}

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
        p.originalAt = at + 4;
        j.pages.push_back(std::move(p));
    }
    return j;
}

struct Version {
    const char* magic;
    const char* trailer;
    bool segmented;
};
constexpr Version kCurrent{kMagic, kTrailer, true};
constexpr Version kSingle{kSingleMagic, kSingleTrailer, false};

struct SegmentHeader {
    std::uint64_t sequence = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t count = 0;
    std::uint64_t originalSize = 0;
    std::uint64_t newSize = 0;
    std::uint32_t number = 0;
};

std::optional<SegmentHeader> readSegmentHeader(SequentialReader& in, const Version& v, std::uint64_t& sum) {
    std::uint8_t b[kHeaderSize];
    if (!in.read(b, sizeof b) || std::memcmp(b, v.magic, 8) != 0) return std::nullopt;
    ByteSpan h(b, sizeof b);
    SegmentHeader s{u64(h, 8), u32(h, 16), u32(h, 20), u64(h, 24), u64(h, 32), u32(h, 40)};
    if (s.pageSize == 0 || s.pageSize > kMaxSectors * kSectorSize || s.pageSize % 8 != 0) return std::nullopt;
    sum = mixWords(sum, b, sizeof b);
    return s;
}

// One segment from where `in` stands, when it is whole and its checksum runs
// on from `sum`, which it then carries on.
std::optional<std::vector<JournalPage>> readSegmentEntries(SequentialReader& in, const Version& v,
                                                           const SegmentHeader& h, std::uint64_t& sum) {
    const std::size_t sectors = sectorCount(h.pageSize);
    const std::size_t entrySize = kEntryHeaderSize + sumsSize(sectors);
    std::vector<JournalPage> entries;
    Bytes original(h.pageSize);
    std::uint8_t e[kEntryHeaderSize + kMaxSectors * 4];
    for (std::uint32_t i = 0; i < h.count; ++i) {
        if (!in.read(e, entrySize)) return std::nullopt;
        sum = mixWords(sum, e, entrySize);
        ByteSpan entry(e, entrySize);
        JournalPage p;
        p.page = u32(entry, 0);
        p.newSums.page = u64(entry, 8);
        p.newSums.sectorCount = sectors;
        for (std::size_t k = 0; k < sectors; ++k) p.newSums.sectors[k] = u32(entry, kEntryHeaderSize + 4 * k);
        if (u32(entry, 4) != 0) {
            p.originalAt = in.offset();
            if (!in.read(original.data(), original.size())) return std::nullopt;
            sum = mixWord(sum, pageSums(original).page);
        }
        entries.push_back(std::move(p));
    }
    std::uint8_t t[kTrailerSize];
    if (!in.read(t, sizeof t) || std::memcmp(t + 8, v.trailer, 8) != 0 || u64(ByteSpan(t, sizeof t), 0) != sum)
        return std::nullopt;
    return entries;
}

// A later listing of a page adds a content it was given; its original
// stays the one first listed.
void merge(Journal& j, std::unordered_map<std::uint32_t, std::size_t>& at, std::vector<JournalPage> entries) {
    for (JournalPage& e : entries) {
        auto [it, fresh] = at.emplace(e.page, j.pages.size());
        if (fresh) {
            j.pages.push_back(std::move(e));
            continue;
        }
        JournalPage& p = j.pages[it->second];
        p.earlierSums.push_back(p.newSums);
        p.newSums = e.newSums;
        if (!p.hasOriginal()) p.originalAt = e.originalAt;
    }
}

std::optional<Journal> parse(SequentialReader& in, const Version& v) {
    Journal j;
    std::unordered_map<std::uint32_t, std::size_t> at;
    std::uint64_t sum = kSeed;
    SegmentHeader first;
    for (std::uint32_t n = 0;; ++n) {
        std::uint64_t next = sum;
        std::optional<SegmentHeader> h = readSegmentHeader(in, v, next);
        const bool belongs = h && h->number == n &&
                             (n == 0 || (h->sequence == first.sequence && h->pageSize == first.pageSize &&
                                         h->originalSize == first.originalSize));
        std::optional<std::vector<JournalPage>> entries;
        if (belongs) entries = readSegmentEntries(in, v, *h, next);
        if (!entries) {
            if (n == 0) return std::nullopt;
            return j;
        }
        if (n == 0) {
            first = *h;
            j.pageSize = h->pageSize;
            j.originalSize = h->originalSize;
        }
        j.newSize = h->newSize;
        merge(j, at, std::move(*entries));
        sum = next;
        if (!v.segmented) return j;
    }
}

}  // namespace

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
    if (fd_ >= 0) io_.close(fd_);
}

void JournalFile::open(mode_t mode, bool sync) {
    if (fd_ >= 0) return;
    bool existed = ::access(path_.c_str(), F_OK) == 0;
    fd_ = io_.open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd_ < 0) throw Error(ErrorCode::Io, "cannot create the journal \"" + path_ + "\": " + systemReason());
    if (!existed && sync) syncFolderOf(path_);
    std::random_device random;
    sequence_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

void JournalFile::append(const std::uint8_t* data, std::size_t size) {
    sum_ = mixWords(sum_, data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

// Each piece starts for the disk as it is written, so that the flush that
// ends a segment finds most of a large one there already.
void JournalFile::flushBuffer() {
    writeFully(io_, fd_, buffer_.data(), buffer_.size(), written_, "the journal \"" + path_ + "\"");
    io_.startWriteback(fd_, written_, static_cast<off_t>(buffer_.size()));
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
}

void JournalFile::start(std::uint32_t pageSize, std::uint64_t originalSize) {
    if (fd_ < 0) throw Error(ErrorCode::Usage, "the journal is not open");
    buffer_.clear();
    buffer_.reserve(kBufferSize + pageSize + kEntryHeaderSize);
    written_ = 0;
    sum_ = kSeed;
    pageSize_ = pageSize;
    originalSize_ = originalSize;
    ++sequence_;
    segments_ = 0;
    entriesLeft_ = 0;
}

void JournalFile::beginSegment(std::uint32_t count, std::uint64_t newSize) {
    if (pageSize_ == 0 || entriesLeft_ != 0) throw Error(ErrorCode::Usage, "a journal segment was begun out of turn");
    std::uint8_t b[kHeaderSize] = {};
    MutableByteSpan h(b, sizeof b);
    std::memcpy(b, kMagic, 8);
    put64(h, 8, sequence_);
    put32(h, 16, pageSize_);
    put32(h, 20, count);
    put64(h, 24, originalSize_);
    put64(h, 32, newSize);
    put32(h, 40, segments_);
    append(b, sizeof b);
    entriesLeft_ = count;
}

void JournalFile::add(std::uint32_t page, const PageSums& newSums, const std::uint8_t* original) {
    if (entriesLeft_ == 0) throw Error(ErrorCode::Usage, "a journal segment was given more pages than it declared");
    --entriesLeft_;
    std::uint8_t e[kEntryHeaderSize + kMaxSectors * 4] = {};
    MutableByteSpan entry(e, sizeof e);
    put32(entry, 0, page);
    put32(entry, 4, original ? 1 : 0);
    put64(entry, 8, newSums.page);
    for (std::size_t k = 0; k < newSums.sectorCount; ++k) put32(entry, kEntryHeaderSize + 4 * k, newSums.sectors[k]);
    append(e, kEntryHeaderSize + sumsSize(newSums.sectorCount));
    if (!original) return;
    sum_ = mixWord(sum_, pageSums(ByteSpan(original, pageSize_)).page);
    buffer_.insert(buffer_.end(), original, original + pageSize_);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

void JournalFile::endSegment(bool sync) {
    if (entriesLeft_ != 0) throw Error(ErrorCode::Usage, "a journal segment was given fewer pages than it declared");
    std::uint8_t t[kTrailerSize];
    MutableByteSpan trailer(t, sizeof t);
    put64(trailer, 0, sum_);
    std::memcpy(t + 8, kTrailer, 8);
    buffer_.insert(buffer_.end(), t, t + sizeof t);
    flushBuffer();
    ++segments_;
    if (sync && io_.sync(fd_) != 0)
        throw Error(ErrorCode::Io, "cannot flush the journal \"" + path_ + "\": " + systemReason());
}

void JournalFile::invalidate() {
    static constexpr std::uint8_t kBlank[8] = {};
    writeFully(io_, fd_, kBlank, sizeof kBlank, 0, "the journal \"" + path_ + "\"");
    segments_ = 0;
}

void JournalFile::closeAndRemove() {
    if (fd_ < 0) return;
    io_.unlink(path_.c_str());
    io_.close(fd_);
    fd_ = -1;
    segments_ = 0;
}

std::optional<Journal> readJournal(FileIo& io, const std::string& path) {
    OpenJournal file(io, path);
    if (!file.exists()) return std::nullopt;
    SequentialReader in(io, file.fd(), path);
    char magic[8];
    if (!in.read(reinterpret_cast<std::uint8_t*>(magic), sizeof magic)) return std::nullopt;
    std::optional<Journal> j;
    if (std::memcmp(magic, kLegacyMagic, 8) == 0) {
        j = parseLegacy(readWholeFile(io, file.fd(), path));
    } else {
        const Version& v = std::memcmp(magic, kMagic, 8) == 0 ? kCurrent : kSingle;
        if (std::memcmp(magic, v.magic, 8) != 0) return std::nullopt;
        SequentialReader from(io, file.fd(), path);
        j = parse(from, v);
    }
    if (j) j->path = path;
    return j;
}

namespace {

enum class PageState { New, Old, Foreign };

// The originals of a journal's pages, read from it when they are needed.
class Originals {
public:
    Originals(FileIo& io, const Journal& j) : io_(io), j_(j), file_(io, j.path), page_(j.pageSize) {
        if (!file_.exists()) throw Error(ErrorCode::Io, "the journal \"" + j.path + "\" has gone");
    }
    ByteSpan of(const JournalPage& p) {
        readFully(io_, file_.fd(), page_.data(), page_.size(), static_cast<off_t>(p.originalAt),
                  "the journal \"" + j_.path + "\"");
        return page_;
    }

private:
    FileIo& io_;
    const Journal& j_;
    OpenJournal file_;
    Bytes page_;
};

bool isListedContent(const JournalPage& p, const PageSums& now, std::size_t k) {
    if (now.sectors[k] == p.newSums.sectors[k]) return true;
    return std::any_of(p.earlierSums.begin(), p.earlierSums.end(),
                       [&](const PageSums& s) { return now.sectors[k] == s.sectors[k]; });
}

// What a page of the group holds now: the last content the journal lists;
// its original, or a mix of it and the contents listed, sector by sector, as
// a power cut leaves a page (all of these are Old, and put back); or
// something else. A page past the old end of the file is cut off whatever
// it holds; a page past the new end of a group that shrinks the file is
// where the group meant it to be when it is gone, and a cut the power undid
// in part leaves sectors of it as holes, read as zeros.
PageState stateOf(const JournalPage& p, ByteSpan current, bool present, bool cut, Originals& originals) {
    if (!present && cut) return PageState::New;
    if (!present) return p.hasOriginal() ? PageState::Foreign : PageState::Old;
    const PageSums now = pageSums(current);
    if (now.page == p.newSums.page) return PageState::New;
    if (!p.hasOriginal()) return PageState::Old;
    ByteSpan original = originals.of(p);
    const std::size_t sector = current.size() / now.sectorCount;
    for (std::size_t k = 0; k < now.sectorCount; ++k) {
        const bool isOld = std::equal(current.begin() + static_cast<std::ptrdiff_t>(k * sector),
                                      current.begin() + static_cast<std::ptrdiff_t>((k + 1) * sector),
                                      original.begin() + static_cast<std::ptrdiff_t>(k * sector));
        const bool hole = cut && std::all_of(current.begin() + static_cast<std::ptrdiff_t>(k * sector),
                                             current.begin() + static_cast<std::ptrdiff_t>((k + 1) * sector),
                                             [](std::uint8_t b) { return b == 0; });
        if (!isOld && !hole && !isListedContent(p, now, k)) return PageState::Foreign;
    }
    return PageState::Old;
}

[[noreturn]] void changedSince(const std::string& path) {
    throw Error(ErrorCode::Io, "the database \"" + path +
                                   "\" was changed by another program after a write to it was interrupted; the file is "
                                   "left as it is, and so is the journal that could undo the write");
}

// Whether the group reached the file whole; throws when another program
// changed the file since.
bool reachedFileWhole(FileIo& io, int fd, const std::string& path, const Journal& j, std::uint64_t size,
                      Originals& originals) {
    if (j.newSize != JournalFile::kUnknownSize && size > std::max(j.newSize, j.originalSize)) changedSince(path);
    bool whole = size == j.newSize;
    Bytes page(j.pageSize);
    for (const JournalPage& p : j.pages) {
        const std::uint64_t at = static_cast<std::uint64_t>(p.page) * j.pageSize;
        const bool present = at + j.pageSize <= size;
        if (present) readFully(io, fd, page.data(), page.size(), static_cast<off_t>(at), "\"" + path + "\"");
        const bool cut = j.newSize != JournalFile::kUnknownSize && at >= j.newSize;
        PageState state = stateOf(p, page, present, cut, originals);
        if (state == PageState::Foreign) changedSince(path);
        whole = whole && state == PageState::New;
    }
    return whole;
}

}  // namespace

Recovery recover(FileIo& io, int fd, const std::string& path, const Journal& j, Interrupted by) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, "cannot examine \"" + path + "\": " + systemReason());
    Originals originals(io, j);
    // A journal of the first version holds no new sums to check against.
    if (by == Interrupted::ByACrash && !j.legacy &&
        reachedFileWhole(io, fd, path, j, static_cast<std::uint64_t>(st.st_size), originals))
        return Recovery::NothingToUndo;
    const std::string what = "\"" + path + "\" while undoing an interrupted write";
    for (const JournalPage& p : j.pages) {
        if (!p.hasOriginal()) continue;
        ByteSpan original = originals.of(p);
        writeFully(io, fd, original.data(), original.size(), static_cast<off_t>(p.page) * j.pageSize, what);
    }
    if (io.truncate(fd, static_cast<off_t>(j.originalSize)) != 0)
        throw Error(ErrorCode::Io, "cannot restore the size of " + what + ": " + systemReason());
    if (io.sync(fd) != 0) throw Error(ErrorCode::Io, "cannot flush " + what + ": " + systemReason());
    return Recovery::Undone;
}

}  // namespace jet
