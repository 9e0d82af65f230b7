/*
 * Changes database files in place for tests by reading all the bytes, editing some of them and
 * writing the whole file back. `editColumnDefinition` opens the database only to locate a column's
 * definition bytes, then edits those raw bytes through a callback. `setHeaderCodePage` parses the
 * header page, sets its code page and stores the header page again in its stored form at the start
 * of the file.
 */
#include "support/file_edits.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "jet/database.h"
#include "jet/storage/header.h"

namespace testsupport {

jet::Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty `Bytes` and no error.
    return jet::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const jet::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void editColumnDefinition(const std::string& path, const std::string& table, const std::string& column,
                          const std::function<void(const jet::Format&, jet::MutableByteSpan)>& edit) {
    std::size_t at = 0;
    const jet::Format* format = nullptr;
    {
        jet::Database db(path, "");
        const jet::TableDef def = db.openTable(table)->def();
        auto c = def.findColumn(column);
        if (!c) throw std::runtime_error("no column " + column + " in " + table);
        format = &db.format();
        std::size_t offset = def.columns[*c].definitionOffset;
        // Only definitions that lie wholly in the first definition page are accepted: with a
        // 4096-byte page, offset 4080 and size 25 end at 4105 and throw.
        if (offset + format->tdef.column.size > format->pageSize)
            throw std::runtime_error("the column is defined past the first definition page of " + table);
        // The absolute file offset is the page number times the page size plus the offset: page 2
        // of 4096 bytes with offset 100 gives 8292.
        at = def.page * format->pageSize + offset;
    }
    jet::Bytes file = readFile(path);
    edit(*format, jet::MutableByteSpan(file).subspan(at, format->tdef.column.size));
    writeFile(path, file);
}

void setHeaderCodePage(const std::string& path, std::uint16_t codePage) {
    jet::Bytes file = readFile(path);
    jet::DatabaseHeader header = jet::parseHeader(file);
    jet::put16(header.page, jet::HeaderLayout::kCodePageOffset, codePage);
    // `maskedHeaderPage` gives the header page in its stored form, which is copied over the first
    // bytes of the file.
    jet::Bytes stored = jet::maskedHeaderPage(header);
    std::copy(stored.begin(), stored.end(), file.begin());
    writeFile(path, file);
}

}  // namespace testsupport
