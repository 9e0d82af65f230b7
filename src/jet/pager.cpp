#include "jet/pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jet {

namespace {

std::string sysError(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

Pager::Pager(const std::string& path, const std::string& password, Mode mode) : path_(path), mode_(mode) {
    fd_ = ::open(path.c_str(), (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENOENT) throw Error(ErrorCode::NotFound, "the database file \"" + path + "\" does not exist");
        throw Error(ErrorCode::Io, sysError("cannot open", path));
    }
    try {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, sysError("cannot examine", path));
        if (S_ISDIR(st.st_mode)) throw Error(ErrorCode::NotADatabase, "\"" + path + "\" is a folder, not a database file");
        Bytes first(4096, 0);
        ssize_t got = ::pread(fd_, first.data(), first.size(), 0);
        if (got < 0) throw Error(ErrorCode::Io, sysError("cannot read", path));
        first.resize(static_cast<std::size_t>(got));
        header_ = parseHeader(first);
        auto size = static_cast<std::uint64_t>(st.st_size);
        pageCount_ = static_cast<std::uint32_t>(size / pageSize());
        verifyDatabasePassword(header_, password);
        codec_ = makePageCodec(format(), header_.page, password);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

Pager::~Pager() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Pager::codecName() const { return codec_ ? codec_->name() : "none"; }

Bytes Pager::readRaw(std::uint32_t n) const {
    if (n >= pageCount_)
        throw Error(ErrorCode::Corrupt, "the database refers to page " + std::to_string(n) + ", past the end of the file");
    Bytes page(pageSize());
    auto off = static_cast<off_t>(n) * static_cast<off_t>(pageSize());
    std::size_t done = 0;
    while (done < page.size()) {
        ssize_t got = ::pread(fd_, page.data() + done, page.size() - done, off + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorCode::Io, sysError("cannot read", path_));
        }
        if (got == 0) throw Error(ErrorCode::Corrupt, "the database file ends in the middle of a page");
        done += static_cast<std::size_t>(got);
    }
    return page;
}

PageRef Pager::read(std::uint32_t n) {
    auto it = cache_.find(n);
    if (it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return it->second.first;
    }
    Bytes page;
    if (n == 0) {
        page = header_.page;
    } else {
        page = readRaw(n);
        if (codec_) codec_->decode(n, page);
    }
    auto ref = std::make_shared<const Bytes>(std::move(page));
    lru_.push_front(n);
    cache_.emplace(n, std::make_pair(ref, lru_.begin()));
    if (cache_.size() > kCacheCapacity) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
    return ref;
}

}  // namespace jet
