#include "jet/storage/undo_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "jet/core/error.h"
#include "jet/storage/journal.h"
#include "jet/storage/pager.h"

namespace jet {

// The record: a header, the originals (each behind its page number), the
// checksums of the pages as the run left them, and a footer. The footer's
// checksum runs over every piece before it, in order.
namespace {

constexpr char kMagic[8] = {'V', 'L', 'M', 'D', 'U', 'N', 'D', '1'};
constexpr char kSeal[8] = {'V', 'L', 'M', 'D', 'S', 'E', 'A', 'L'};
// magic, page size, spare, size before the run, spare
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 8;
// page, spare; the original follows
constexpr std::size_t kOriginalHead = 8;
// page, spare, checksum
constexpr std::size_t kSumSize = 16;
// originals, checksums, size the run left; then the checksum and the seal
constexpr std::size_t kFooterSummed = 24;
constexpr std::size_t kFooterSize = kFooterSummed + 8 + 8;
constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::uint64_t kSeed = 0x56656C6C614D6F6Eull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::uint64_t sumOf(const std::uint8_t* data, std::size_t size) { return pageSums(ByteSpan(data, size)).page; }

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// A file open for reading, closed on the way out.
class OpenFile {
public:
    OpenFile(FileIo& io, const std::string& path) : io_(io), fd_(io.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0)) {}
    ~OpenFile() {
        if (fd_ >= 0) io_.close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    FileIo& io_;
    int fd_;
};

}  // namespace

std::string undoRecordPath(const std::string& databasePath) { return databasePath + ".vellamond-undo"; }

UndoRecorder::UndoRecorder(FileIo& io, std::string databasePath)
    : io_(io), recordPath_(undoRecordPath(databasePath)), partPath_(recordPath_ + ".part") {}

UndoRecorder::~UndoRecorder() { removePart(); }

void UndoRecorder::removePart() {
    if (fd_ < 0) return;
    io_.close(fd_);
    fd_ = -1;
    io_.unlink(partPath_.c_str());
}

void UndoRecorder::fail(const std::exception& e) {
    failure_ = e.what();
    removePart();
}

void UndoRecorder::runStarts(std::uint64_t size, std::uint32_t pageSize) {
    if (started_) return;
    started_ = true;
    pageSize_ = pageSize;
    oldSize_ = size;
    oldPages_ = static_cast<std::uint32_t>(size / pageSize);
    try {
        create();
    } catch (const std::exception& e) {
        fail(e);
    }
}

// Only the owner reads the record: it may hold pages of an encrypted file.
void UndoRecorder::create() {
    fd_ = io_.open(partPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) throw Error(ErrorCode::Io, "cannot create the undo record " + quoted(partPath_) + ": " + systemReason());
    buffer_.reserve(kBufferSize + pageSize_ + kOriginalHead);
    sum_ = kSeed;
    std::uint8_t h[kHeaderSize] = {};
    MutableByteSpan header(h, sizeof h);
    std::memcpy(h, kMagic, 8);
    put32(header, 8, pageSize_);
    put64(header, 16, oldSize_);
    piece(h, sizeof h);
}

void UndoRecorder::captured(std::uint32_t page, const std::uint8_t* original) {
    if (fd_ < 0 || page >= oldPages_ || kept_.count(page)) return;
    try {
        const std::uint64_t sum = sumOf(original, pageSize_);
        std::uint8_t h[kOriginalHead] = {};
        put32(MutableByteSpan(h, sizeof h), 0, page);
        piece(h, sizeof h);
        piece(original, pageSize_);
        kept_.emplace(page, Kept{sum, sum});
    } catch (const std::exception& e) {
        fail(e);
    }
}

// The checksums of a dropped group go with it: its pages are back as the
// commit before left them.
void UndoRecorder::groupEnded(bool committed) {
    if (committed && fd_ >= 0) {
        for (const auto& [n, sum] : pending_) {
            if (n >= oldPages_) {
                const std::size_t at = n - oldPages_;
                if (at >= appended_.size()) appended_.resize(at + 1, 0);
                appended_[at] = sum;
            } else if (auto it = kept_.find(n); it != kept_.end()) {
                it->second.leftSum = sum;
            }
        }
    }
    pending_.clear();
}

void UndoRecorder::piece(const std::uint8_t* data, std::size_t size) {
    sum_ = mix(sum_, sumOf(data, size));
    append(data, size);
}

void UndoRecorder::append(const std::uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

void UndoRecorder::flushBuffer() {
    writeFully(io_, fd_, buffer_.data(), buffer_.size(), written_, "the undo record " + quoted(partPath_));
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
}

UndoRecorder::Sealed UndoRecorder::seal(Pager& pager) {
    if (!started_) return Sealed::NothingChanged;
    if (fd_ < 0) return Sealed::Failed;
    try {
        const std::uint64_t newSize = pager.storedSize();
        if (!changedFile(newSize)) {
            removePart();
            return Sealed::NothingChanged;
        }
        writeSums(pager, newSize);
        writeFooter(newSize);
        publish();
        return Sealed::Kept;
    } catch (const std::exception& e) {
        fail(e);
        return Sealed::Failed;
    }
}

// A run whose every group was dropped leaves each page it overwrote as it
// found it.
bool UndoRecorder::changedFile(std::uint64_t newSize) const {
    return newSize != oldSize_ || std::any_of(kept_.begin(), kept_.end(), [](const auto& k) {
               return k.second.leftSum != k.second.originalSum;
           });
}

// Every page the run overwrote or appended, in page order. A page appended
// that no group listed (none does) is read back rather than trusted.
void UndoRecorder::writeSums(Pager& pager, std::uint64_t newSize) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sums;
    sums.reserve(kept_.size());
    for (const auto& [n, k] : kept_) sums.emplace_back(n, k.leftSum);
    std::sort(sums.begin(), sums.end());
    const auto newPages = static_cast<std::uint32_t>(newSize / pageSize_);
    Bytes page(pageSize_);
    for (std::uint32_t n = oldPages_; n < newPages; ++n) {
        const std::size_t at = n - oldPages_;
        std::uint64_t sum = at < appended_.size() ? appended_[at] : 0;
        if (sum == 0) {
            pager.readStoredPage(n, page.data());
            sum = sumOf(page.data(), page.size());
        }
        sums.emplace_back(n, sum);
    }
    for (const auto& [n, sum] : sums) {
        std::uint8_t e[kSumSize] = {};
        MutableByteSpan entry(e, sizeof e);
        put32(entry, 0, n);
        put64(entry, 8, sum);
        piece(e, sizeof e);
    }
    sumCount_ = sums.size();
}

void UndoRecorder::writeFooter(std::uint64_t newSize) {
    std::uint8_t f[kFooterSize] = {};
    MutableByteSpan footer(f, sizeof f);
    put64(footer, 0, kept_.size());
    put64(footer, 8, sumCount_);
    put64(footer, 16, newSize);
    piece(f, kFooterSummed);
    put64(footer, kFooterSummed, sum_);
    std::memcpy(f + kFooterSummed + 8, kSeal, 8);
    append(f + kFooterSummed, kFooterSize - kFooterSummed);
    flushBuffer();
}

// The record replaces the one before only whole and on the disk.
void UndoRecorder::publish() {
    if (io_.sync(fd_) != 0)
        throw Error(ErrorCode::Io, "cannot flush the undo record " + quoted(partPath_) + ": " + systemReason());
    if (std::rename(partPath_.c_str(), recordPath_.c_str()) != 0)
        throw Error(ErrorCode::Io, "cannot keep the undo record " + quoted(recordPath_) + ": " + systemReason());
    io_.close(fd_);
    fd_ = -1;
    syncFolderOf(recordPath_);
}

// A sealed record as read back: everything but the originals, which are
// read from the file when they go back.
struct RunUndo::Record {
    std::string path;
    std::uint32_t pageSize = 0;
    std::uint64_t oldSize = 0, newSize = 0;
    std::vector<std::uint32_t> originalPages;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sums;

    off_t originalAt(std::size_t i) const {
        return static_cast<off_t>(kHeaderSize + i * (kOriginalHead + pageSize) + kOriginalHead);
    }
};

namespace {

// Reads the record from its start, piece by piece, summing as it goes.
class RecordReader {
public:
    // `size` is the record's, checked against its counts beforehand.
    RecordReader(FileIo& io, int fd, std::uint64_t size, std::string path)
        : io_(io), fd_(fd), size_(size), path_(std::move(path)) {}
    const std::uint8_t* next(std::size_t size) {
        if (at_ + size > buffer_.size()) fill(size);
        const std::uint8_t* p = buffer_.data() + at_;
        at_ += size;
        sum_ = mix(sum_, sumOf(p, size));
        return p;
    }
    std::uint64_t sum() const { return sum_; }

private:
    void fill(std::size_t atLeast) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
        const std::size_t kept = buffer_.size();
        const auto left = static_cast<std::size_t>(size_ - static_cast<std::uint64_t>(fileAt_));
        buffer_.resize(kept + std::min(left, std::max(kBufferSize, atLeast)));
        readFully(io_, fd_, buffer_.data() + kept, buffer_.size() - kept, fileAt_, path_);
        fileAt_ += static_cast<off_t>(buffer_.size() - kept);
    }

    FileIo& io_;
    int fd_;
    std::uint64_t size_;
    std::string path_;
    Bytes buffer_;
    std::size_t at_ = 0;
    off_t fileAt_ = 0;
    std::uint64_t sum_ = kSeed;
};

using Record = RunUndo::Record;

std::string unsealed(const std::string& path) {
    return "the undo record " + quoted(path) + " is not sealed or is damaged; the run cannot be taken back";
}

// Reads the counts from the footer, then the whole record through once:
// nothing of a record whose checksum fails is taken.
std::optional<Record> readRecord(FileIo& io, const std::string& path, std::string& why) {
    OpenFile file(io, path);
    if (file.fd() < 0) {
        why = "there is no sealed undo record " + quoted(path) + ": no run of vellamond-cli to take back";
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) throw Error(ErrorCode::Io, "cannot examine " + quoted(path) + ": " + systemReason());
    const auto size = static_cast<std::uint64_t>(st.st_size);
    why = unsealed(path);
    if (size < kHeaderSize + kFooterSize) return std::nullopt;
    std::uint8_t h[kHeaderSize], f[kFooterSize];
    readFully(io, file.fd(), h, sizeof h, 0, quoted(path));
    readFully(io, file.fd(), f, sizeof f, static_cast<off_t>(size - kFooterSize), quoted(path));
    Record r;
    r.path = path;
    r.pageSize = u32(ByteSpan(h, sizeof h), 8);
    const std::uint64_t originals = u64(ByteSpan(f, sizeof f), 0), sums = u64(ByteSpan(f, sizeof f), 8);
    if (std::memcmp(h, kMagic, 8) != 0 || std::memcmp(f + kFooterSummed + 8, kSeal, 8) != 0 || r.pageSize == 0 ||
        r.pageSize > kMaxSectors * kSectorSize || originals > size || sums > size ||
        kHeaderSize + originals * (kOriginalHead + r.pageSize) + sums * kSumSize + kFooterSize != size)
        return std::nullopt;
    RecordReader in(io, file.fd(), size, quoted(path));
    r.oldSize = u64(ByteSpan(in.next(kHeaderSize), kHeaderSize), 16);
    for (std::uint64_t i = 0; i < originals; ++i) {
        r.originalPages.push_back(u32(ByteSpan(in.next(kOriginalHead), kOriginalHead), 0));
        in.next(r.pageSize);
    }
    for (std::uint64_t i = 0; i < sums; ++i) {
        ByteSpan e(in.next(kSumSize), kSumSize);
        r.sums.emplace_back(u32(e, 0), u64(e, 8));
    }
    r.newSize = u64(ByteSpan(in.next(kFooterSummed), kFooterSummed), 16);
    if (in.sum() != u64(ByteSpan(f, sizeof f), kFooterSummed)) return std::nullopt;
    why.clear();
    return r;
}

// The originals of a record, read from it one at a time.
class RecordedOriginals : public StoredPages {
public:
    RecordedOriginals(FileIo& io, const Record& r) : io_(io), r_(r), file_(io, r.path) {
        if (file_.fd() < 0) throw Error(ErrorCode::Io, "cannot read the undo record " + quoted(r.path) + ": " + systemReason());
    }
    std::size_t count() const override { return r_.originalPages.size(); }
    std::uint32_t page(std::size_t i) const override { return r_.originalPages[i]; }
    void read(std::size_t i, std::uint8_t* into) override {
        readFully(io_, file_.fd(), into, r_.pageSize, r_.originalAt(i), "the undo record " + quoted(r_.path));
    }

private:
    FileIo& io_;
    const Record& r_;
    OpenFile file_;
};

}  // namespace

RunUndo::RunUndo(Pager& pager) : pager_(pager) {
    pager_.begin();
    std::optional<Record> r = readRecord(pager_.io(), undoRecordPath(pager_.path()), refusal_);
    if (!r) return;
    record_ = std::make_unique<Record>(std::move(*r));
    compare();
}

RunUndo::~RunUndo() { pager_.rollback(); }

// The first page that no longer holds what the run left is named; the size
// is looked at last, as a later write that grew the file changed a page the
// run had changed too.
void RunUndo::compare() {
    const Record& r = *record_;
    if (r.pageSize != pager_.pageSize()) {
        refusal_ = "the undo record " + quoted(r.path) + " is of another database file";
        return;
    }
    const std::uint64_t size = pager_.storedSize();
    Bytes page(r.pageSize);
    for (const auto& [n, sum] : r.sums) {
        const bool present = (static_cast<std::uint64_t>(n) + 1) * r.pageSize <= size;
        if (present) pager_.readStoredPage(n, page.data());
        if (!present || sumOf(page.data(), page.size()) != sum) {
            refusal_ = "page " + std::to_string(n) + " of " + quoted(pager_.path()) +
                       " has changed since the last run of vellamond-cli; the run cannot be taken back";
            return;
        }
    }
    if (size != r.newSize)
        refusal_ = "the size of " + quoted(pager_.path()) +
                   " has changed since the last run of vellamond-cli; the run cannot be taken back";
}

void RunUndo::apply() {
    if (!refusal_.empty()) throw Error(ErrorCode::Usage, refusal_);
    RecordedOriginals originals(pager_.io(), *record_);
    pager_.rewind(originals, record_->oldSize);
    pager_.io().unlink(record_->path.c_str());
}

}  // namespace jet
