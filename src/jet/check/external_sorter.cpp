/*
 * Sorts entries of a key, a number and a mark by key, then by number, within a memory budget. add
 * appends each record to a buffer and its offset to a list. When either is full, spill sorts the
 * offsets and writes the records in that order as one run of an unlinked temporary file. read ends
 * adding: with no run it sorts the buffer in place; otherwise it writes the last run and frees the
 * buffer, and each Reader merges the runs through a min-heap of cursors. Readers read the sorter's
 * buffer and file, so the sorter must outlive them.
 */
#include "jet/check/external_sorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace jet {

namespace {

// A record, in the buffer and in the file alike: the key's length (4 bytes),
// the number (8), the mark (1), then the key. The file lives and dies with
// this process, so the numbers are stored as the machine holds them.
constexpr std::size_t kHeaderSize = 13;
// The part of the memory given to the offsets of the records.
constexpr std::size_t kOffsetsShare = 8;
// Runs go out through a buffer of this size.
constexpr std::size_t kWriteChunk = 1 << 20;
// Each run being merged reads through a buffer of its own, no smaller than
// this however many runs share the memory.
constexpr std::size_t kMinReadBuffer = 4096;

SortedEntry parseRecord(const std::uint8_t* record) {
    std::uint32_t length = 0;
    SortedEntry e;
    std::memcpy(&length, record, sizeof length);
    std::memcpy(&e.number, record + 4, sizeof e.number);
    e.mark = record[12];
    // The key is not copied: it points into the record and lives only as long as that memory.
    e.key = ByteSpan(record + kHeaderSize, length);
    return e;
}

void appendRecord(Bytes& out, ByteSpan key, std::uint64_t number, std::uint8_t mark) {
    const auto length = static_cast<std::uint32_t>(key.size());
    const std::size_t at = out.size();
    out.resize(at + kHeaderSize);
    std::memcpy(out.data() + at, &length, sizeof length);
    std::memcpy(out.data() + at + 4, &number, sizeof number);
    out[at + 12] = mark;
    out.insert(out.end(), key.begin(), key.end());
}

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

int openTemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    std::string path = folder + "/vellamond-sort-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot make a temporary file for sorting in " + folder);
    ::unlink(path.c_str());
    return fd;
}

void writeAt(int fd, const Bytes& data, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        // An interrupted call is retried, and a short write goes on from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write the temporary file of a sort");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::strong_ordering compareEntries(const SortedEntry& a, const SortedEntry& b) {
    auto c = std::lexicographical_compare_three_way(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
    if (c != 0) return c;
    // Ties go to the number, so runs merged back give the same order that one in-memory sort
    // would.
    return a.number <=> b.number;
}

ExternalSorter::ExternalSorter(std::size_t memoryBytes) : memoryBytes_(memoryBytes) {}

ExternalSorter::~ExternalSorter() {
    if (file_ >= 0) ::close(file_);
}

ExternalSorter::ExternalSorter(ExternalSorter&& other) noexcept
    : memoryBytes_(other.memoryBytes_),
      buffer_(std::move(other.buffer_)),
      offsets_(std::move(other.offsets_)),
      count_(other.count_),
      reading_(other.reading_),
      file_(std::exchange(other.file_, -1)),
      fileSize_(other.fileSize_),
      runs_(std::move(other.runs_)) {}

void ExternalSorter::add(ByteSpan key, std::uint64_t number, std::uint8_t mark) {
    if (reading_) throw Error(ErrorCode::Usage, "an entry was added to a sort that is being read");
    if (offsets_.capacity() == 0) {
        // Reserved, not touched: a sorter that gets few entries costs little.
        offsets_.reserve(memoryBytes_ / kOffsetsShare / sizeof(std::uint32_t) + 1);
        buffer_.reserve(memoryBytes_ - memoryBytes_ / kOffsetsShare);
    }
    // A record too large for an empty buffer is taken anyway, since spilling would write an empty
    // run. The buffer then grows past its reserve.
    if (!fits(kHeaderSize + key.size()) && !offsets_.empty()) spill();
    offsets_.push_back(static_cast<std::uint32_t>(buffer_.size()));
    appendRecord(buffer_, key, number, mark);
    ++count_;
}

// A record larger than the whole buffer still goes in, alone.
bool ExternalSorter::fits(std::size_t recordSize) const {
    return buffer_.size() + recordSize <= buffer_.capacity() && offsets_.size() < offsets_.capacity();
}

void ExternalSorter::sortBuffer() {
    // Only the four-byte offsets move; the records stay where add put them.
    std::sort(offsets_.begin(), offsets_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return compareEntries(parseRecord(buffer_.data() + a), parseRecord(buffer_.data() + b)) < 0;
    });
}

void ExternalSorter::spill() {
    sortBuffer();
    if (file_ < 0) file_ = openTemporaryFile();
    Run run{fileSize_, fileSize_};
    Bytes chunk;
    chunk.reserve(kWriteChunk);
    // The loop runs once past the last record so that the final partial chunk is written. A chunk
    // goes out once it reaches 1 MiB, so it is over that by at most one record.
    for (std::size_t i = 0; i <= offsets_.size(); ++i) {
        if (i == offsets_.size() || chunk.size() >= kWriteChunk) {
            writeAt(file_, chunk, run.end);
            run.end += chunk.size();
            chunk.clear();
        }
        if (i == offsets_.size()) break;
        const SortedEntry e = parseRecord(buffer_.data() + offsets_[i]);
        appendRecord(chunk, e.key, e.number, e.mark);
    }
    fileSize_ = run.end;
    runs_.push_back(run);
    buffer_.clear();
    offsets_.clear();
}

ExternalSorter::Reader ExternalSorter::read() {
    if (!reading_) {
        reading_ = true;
        if (runs_.empty()) {
            sortBuffer();
        } else {
            if (!offsets_.empty()) spill();
            // Swapping with empty containers frees their memory for the readers' run buffers.
            Bytes().swap(buffer_);
            std::vector<std::uint32_t>().swap(offsets_);
        }
    }
    return Reader(*this);
}

// Reads one run of the file through a buffer; the entry it holds points
// into that buffer.
class ExternalSorter::Reader::RunCursor {
public:
    RunCursor(int file, Run run, std::size_t bufferBytes) : file_(file), at_(run.begin), end_(run.end) {
        buffer_.resize(bufferBytes);
    }

    // Moves to the run's next entry; false at its end.
    bool advance() {
        // The run ends only when no unread byte is buffered and its part of the file has all been
        // read.
        if (begin_ == filled_ && at_ == end_) return false;
        fill(kHeaderSize);
        std::uint32_t length = 0;
        std::memcpy(&length, buffer_.data() + begin_, sizeof length);
        // The header gives the key's length, and then the whole record is fetched. entry_ points
        // into buffer_, which the next fill may move or regrow, so it holds only until the next
        // advance.
        fill(kHeaderSize + length);
        entry_ = parseRecord(buffer_.data() + begin_);
        begin_ += kHeaderSize + length;
        return true;
    }

    const SortedEntry& entry() const { return entry_; }

private:
    // Makes `needed` bytes from begin_ on available in the buffer.
    void fill(std::size_t needed) {
        if (filled_ - begin_ >= needed) return;
        // The unread tail moves to the front so that reads append after it. A record larger than
        // the buffer makes the buffer grow.
        std::memmove(buffer_.data(), buffer_.data() + begin_, filled_ - begin_);
        filled_ -= begin_;
        begin_ = 0;
        if (buffer_.size() < needed) buffer_.resize(needed);
        while (filled_ < needed) {
            const std::size_t want = std::min<std::uint64_t>(buffer_.size() - filled_, end_ - at_);
            const ssize_t n = want ? ::pread(file_, buffer_.data() + filled_, want, static_cast<off_t>(at_)) : 0;
            if (n < 0 && errno == EINTR) continue;
            // want is zero once the run is used up, so a record cut short at the run's end stops
            // here rather than looping.
            if (n == 0) errno = EIO;  // the run ends inside a record
            if (n <= 0) fail("cannot read back the temporary file of a sort");
            filled_ += static_cast<std::size_t>(n);
            at_ += static_cast<std::uint64_t>(n);
        }
    }

    int file_;
    std::uint64_t at_;
    std::uint64_t end_;
    Bytes buffer_;
    std::size_t begin_ = 0;
    std::size_t filled_ = 0;
    SortedEntry entry_;
};

ExternalSorter::Reader::Reader(const ExternalSorter& sorter) : sorter_(sorter) {
    const std::size_t runs = sorter.runs_.size();
    if (runs == 0) return;
    // 8 MiB over 3 runs gives each run about 2.8 MiB. Over 5000 runs, the 1677-byte share is
    // raised to 4096.
    const std::size_t bufferBytes = std::max(kMinReadBuffer, sorter.memoryBytes_ / runs);
    cursors_.reserve(runs);
    for (const Run& run : sorter.runs_) {
        cursors_.emplace_back(sorter.file_, run, bufferBytes);
        if (cursors_.back().advance()) heap_.push_back(cursors_.size() - 1);
    }
    // Swapping before's arguments turns the standard max-heap into a min-heap, so the front holds
    // the cursor with the smallest entry.
    std::make_heap(heap_.begin(), heap_.end(), [this](std::size_t a, std::size_t b) { return before(b, a); });
}

ExternalSorter::Reader::~Reader() = default;
ExternalSorter::Reader::Reader(Reader&&) noexcept = default;

const SortedEntry* ExternalSorter::Reader::next() { return cursors_.empty() ? nextInMemory() : nextMerged(); }

const SortedEntry* ExternalSorter::Reader::nextInMemory() {
    if (memoryAt_ == sorter_.offsets_.size()) return nullptr;
    current_ = parseRecord(sorter_.buffer_.data() + sorter_.offsets_[memoryAt_++]);
    return &current_;
}

const SortedEntry* ExternalSorter::Reader::nextMerged() {
    const auto after = [this](std::size_t a, std::size_t b) { return before(b, a); };
    // The cursor returned last advances only now, because the caller's entry points into its
    // buffer. Each entry therefore holds until the next call. SIZE_MAX marks that no cursor is
    // pending.
    if (last_ != SIZE_MAX && cursors_[last_].advance()) {
        heap_.push_back(last_);
        std::push_heap(heap_.begin(), heap_.end(), after);
    }
    last_ = SIZE_MAX;
    if (heap_.empty()) return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), after);
    last_ = heap_.back();
    heap_.pop_back();
    return &cursors_[last_].entry();
}

bool ExternalSorter::Reader::before(std::size_t a, std::size_t b) const {
    return compareEntries(cursors_[a].entry(), cursors_[b].entry()) < 0;
}

}  // namespace jet
