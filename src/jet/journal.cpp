#include "jet/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "jet/error.h"

namespace jet {

namespace {

constexpr char kMagic[8] = {'V', 'L', 'M', 'D', 'J', 'R', 'N', '1'};
constexpr char kTrailer[8] = {'V', 'L', 'M', 'D', 'E', 'N', 'D', '1'};
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 4;
constexpr std::size_t kTrailerSize = 8 + 8;

// A checksum over whole 64-bit words, so that a journal torn anywhere reads
// as incomplete; the multiply-xor mix keeps it cheap for page-sized data.
std::uint64_t checksum(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void writeAll(int fd, const Bytes& b, const std::string& path) {
    std::size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorCode::Io, "cannot write the journal \"" + path + "\": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void syncDirectory(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeJournalFile(const std::string& path, const Journal& j, bool sync) {
    Bytes b(kHeaderSize);
    std::memcpy(b.data(), kMagic, 8);
    put32(b, 8, j.pageSize);
    put64(b, 12, j.originalSize);
    put32(b, 20, static_cast<std::uint32_t>(j.entries.size()));
    b.reserve(kHeaderSize + j.entries.size() * (4 + j.pageSize) + kTrailerSize);
    for (const JournalEntry& e : j.entries) {
        if (e.raw.size() != j.pageSize) throw Error(ErrorCode::Usage, "a journal entry does not hold a whole page");
        std::size_t at = b.size();
        b.resize(at + 4);
        put32(b, at, e.page);
        b.insert(b.end(), e.raw.begin(), e.raw.end());
    }
    std::uint64_t sum = checksum(b.data(), b.size());
    std::size_t at = b.size();
    b.resize(at + kTrailerSize);
    put64(b, at, sum);
    std::memcpy(b.data() + at + 8, kTrailer, 8);

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(ErrorCode::Io, "cannot create the journal \"" + path + "\": " + std::strerror(errno));
    try {
        writeAll(fd, b, path);
        if (sync && ::fdatasync(fd) != 0)
            throw Error(ErrorCode::Io, "cannot flush the journal \"" + path + "\": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    ::close(fd);
    if (sync) syncDirectory(path);
}

std::optional<Journal> readJournalFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Bytes b;
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        b.insert(b.end(), buf, buf + n);
    }
    ::close(fd);
    if (b.size() < kHeaderSize + kTrailerSize || std::memcmp(b.data(), kMagic, 8) != 0) return std::nullopt;
    Journal j;
    j.pageSize = u32(b, 8);
    j.originalSize = u64(b, 12);
    std::size_t count = u32(b, 20);
    if (j.pageSize == 0 || j.pageSize > 65536) return std::nullopt;
    std::size_t expected = kHeaderSize + count * (4 + static_cast<std::size_t>(j.pageSize)) + kTrailerSize;
    if (b.size() != expected) return std::nullopt;
    std::size_t body = expected - kTrailerSize;
    if (std::memcmp(b.data() + body + 8, kTrailer, 8) != 0 || u64(b, body) != checksum(b.data(), body)) return std::nullopt;
    std::size_t pos = kHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry e;
        e.page = u32(b, pos);
        e.raw.assign(b.begin() + static_cast<std::ptrdiff_t>(pos + 4), b.begin() + static_cast<std::ptrdiff_t>(pos + 4 + j.pageSize));
        pos += 4 + j.pageSize;
        j.entries.push_back(std::move(e));
    }
    return j;
}

}  // namespace jet
