// The pager owns the database file: every read and write of a page goes
// through it, decoded or encoded by the file's page codec on the way. It
// keeps a small cache of decoded pages so that walking a table stays cheap
// without holding the table in memory.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/header.h"
#include "jet/page_codec.h"

namespace jet {

using PageRef = std::shared_ptr<const Bytes>;

class Pager {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens the file, reads and checks its header, verifies the password and
    // sets up the page codec.
    Pager(const std::string& path, const std::string& password, Mode mode);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const Format& format() const { return *header_.format; }
    const DatabaseHeader& header() const { return header_; }
    std::size_t pageSize() const { return header_.format->pageSize; }
    std::uint32_t pageCount() const { return pageCount_; }
    Mode mode() const { return mode_; }
    const std::string& path() const { return path_; }
    std::string codecName() const;

    // A decoded page. Throws Error(Corrupt) for a page past the end of file.
    PageRef read(std::uint32_t pageNumber);

private:
    Bytes readRaw(std::uint32_t pageNumber) const;

    std::string path_;
    Mode mode_;
    int fd_ = -1;
    DatabaseHeader header_;
    std::unique_ptr<PageCodec> codec_;
    std::uint32_t pageCount_ = 0;

    static constexpr std::size_t kCacheCapacity = 256;
    std::list<std::uint32_t> lru_;
    std::unordered_map<std::uint32_t, std::pair<PageRef, std::list<std::uint32_t>::iterator>> cache_;
};

}  // namespace jet
