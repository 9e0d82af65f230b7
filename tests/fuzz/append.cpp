#include <fcntl.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "fuzz/exercise.h"
#include "fuzz/targets.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTablesPerInput = 8;
constexpr std::size_t kCopiedRows = 2;
// Enough for a memo or an OLE value that spans several pages.
constexpr std::size_t kLongValueStep = 97;
// Far more than a few rows can add; a write past it is a write the file
// never asked for.
constexpr off_t kGrowthLimit = 32 << 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "append fuzz target: %s\n", what.c_str());
    std::abort();
}

// The real system calls, refusing (by crashing, so that the fuzzer keeps the
// input) anything but the database file and its journal, and any write far
// past the end of the file.
class GuardedFileIo : public jet::FileIo {
public:
    GuardedFileIo(std::string database, off_t size)
        : database_(std::move(database)), journal_(jet::Pager::journalPath(database_)), limit_(size + kGrowthLimit) {}

    int open(const char* path, int flags, mode_t mode) override {
        if (path != database_ && path != journal_) fail(std::string("opened ") + path);
        int fd = jet::systemFileIo().open(path, flags, mode);
        if (fd >= 0 && path == database_) databaseFds_.insert(fd);
        return fd;
    }
    int close(int fd) override {
        databaseFds_.erase(fd);
        return jet::systemFileIo().close(fd);
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return jet::systemFileIo().pread(fd, buffer, size, offset);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        checkWrite(fd, offset, size);
        return jet::systemFileIo().pwrite(fd, buffer, size, offset);
    }
    ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) override {
        std::size_t size = 0;
        for (int i = 0; i < count; ++i) size += parts[i].iov_len;
        checkWrite(fd, offset, size);
        return jet::systemFileIo().pwritev(fd, parts, count, offset);
    }
    int sync(int fd) override { return jet::systemFileIo().sync(fd); }
    int startWriteback(int fd, off_t offset, off_t size) override {
        return jet::systemFileIo().startWriteback(fd, offset, size);
    }
    int truncate(int fd, off_t size) override {
        checkWrite(fd, size, 0);
        return jet::systemFileIo().truncate(fd, size);
    }
    int unlink(const char* path) override {
        if (path != journal_) fail(std::string("removed ") + path);
        return jet::systemFileIo().unlink(path);
    }

private:
    void checkWrite(int fd, off_t offset, std::size_t size) const {
        if (offset < 0 || (databaseFds_.count(fd) && offset + static_cast<off_t>(size) > limit_))
            fail("wrote " + std::to_string(size) + " bytes at " + std::to_string(offset) + " of the database");
    }

    std::string database_, journal_;
    off_t limit_;
    std::set<int> databaseFds_;
};

// A folder of its own for each input, so that nothing one input leaves
// behind is seen by the next.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vellamond-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("cannot make a temporary folder");
        folder_ = pattern;
    }
    ~Scratch() { fs::remove_all(folder_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
};

// The bytes that choose the tables, the rows and the values; past their end
// every choice is 0, which copies a table's first row.
class Recipe {
public:
    explicit Recipe(jet::ByteSpan bytes) : bytes_(bytes) {}
    std::uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::uint64_t number(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{next()} << (8 * i);
        return v;
    }
    jet::Bytes take(std::size_t n) {
        jet::Bytes out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(next());
        return out;
    }

private:
    jet::ByteSpan bytes_;
    std::size_t at_ = 0;
};

// Moves a copied value by `delta`, so that copies of a row do not all run
// into the same unique keys: numbers by a stride past the keys a small
// table numbers in sequence, texts and bytes by one more unit.
struct Vary {
    std::uint8_t delta;
    std::uint64_t step() const { return std::uint64_t{delta} * 100003; }
    void operator()(std::monostate) const {}
    void operator()(bool& b) const { b = b != ((delta & 1) != 0); }
    void operator()(std::uint8_t& v) const { v = static_cast<std::uint8_t>(v + step()); }
    void operator()(std::int16_t& v) const { v = static_cast<std::int16_t>(static_cast<std::uint16_t>(v) + step()); }
    void operator()(std::int32_t& v) const { v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + step()); }
    void operator()(std::int64_t& v) const { v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) + step()); }
    void operator()(jet::Currency& c) const {
        c.tenThousandths = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.tenThousandths) + step());
    }
    void operator()(float& f) const { f += static_cast<float>(step()); }
    void operator()(double& d) const { d += static_cast<double>(step()); }
    void operator()(jet::DateTime& d) const { d.days += delta; }
    void operator()(jet::ExtDateTime& d) const {
        d.seconds = static_cast<std::int64_t>((static_cast<std::uint64_t>(d.seconds) + delta) % 86400);
    }
    void operator()(std::string& s) const { s.push_back(static_cast<char>('a' + delta % 26)); }
    void operator()(jet::Bytes& b) const { b.push_back(delta); }
    void operator()(jet::Guid& g) const { g.bytes[15] ^= delta; }
    void operator()(jet::Decimal& d) const { d.low += step(); }
    // Child records are copied as they are.
    void operator()(jet::ComplexValue&) const {}
};

// A value made from the recipe, of a kind it chooses, before conversion.
jet::Value madeValue(Recipe& recipe) {
    switch (recipe.next() % 7) {
        case 0: return {};
        case 1: {
            jet::Bytes b = recipe.take(recipe.next() % 64);
            return std::string(b.begin(), b.end());
        }
        case 2: {
            std::size_t size = recipe.next() * kLongValueStep;
            jet::Bytes pattern = recipe.take(1 + recipe.next() % 8);
            std::string s;
            for (std::size_t i = 0; i < size; ++i) s.push_back(static_cast<char>(pattern[i % pattern.size()]));
            return s;
        }
        case 3: return static_cast<std::int64_t>(recipe.number(8));
        case 4: {
            std::uint64_t bits = recipe.number(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 5: return recipe.take(recipe.next() % 64);
        default: {
            std::size_t size = recipe.next() * kLongValueStep * 4;
            jet::Bytes b(size);
            for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31);
            return b;
        }
    }
}

// One row for `def`: a copy of one of the table's own rows (or all nulls),
// moved a little, with some columns given values from the recipe.
std::vector<jet::Value> makeRow(const jet::Format& format, const jet::TableDef& def,
                                const std::vector<std::vector<jet::Value>>& copied, std::size_t k, Recipe& recipe) {
    std::vector<jet::Value> row(def.columns.size());
    if (!copied.empty()) {
        const std::vector<jet::Value>& source = copied[k % copied.size()];
        for (std::size_t c = 0; c < row.size() && c < source.size(); ++c) row[c] = source[c];
    }
    const std::uint8_t delta = static_cast<std::uint8_t>(k + 1 + recipe.next());
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (def.columns[c].isAutoNumber()) row[c] = jet::Value();
        jet::Value::Storage storage = row[c].storage();
        std::visit(Vary{delta}, storage);
        std::visit([&](auto& v) { row[c] = jet::Value(std::move(v)); }, storage);
    }
    for (int changes = recipe.next() % 4; changes > 0 && !row.empty(); --changes) {
        std::size_t c = recipe.next() % row.size();
        jet::Value made = madeValue(recipe);
        try {
            row[c] = jet::convertForColumn(format, def.columns[c], std::move(made));
        } catch (const jet::Error&) {
            row[c] = jet::Value();
        }
    }
    return row;
}

// Complex fields are copied with their child records, as the data layer
// hands them out.
void addChildRecords(jet::Database& db, const jet::TableWriter& writer, std::vector<jet::Value>& row) {
    for (std::size_t c = 0; c < row.size(); ++c)
        if (const jet::ComplexColumn* hidden = writer.complexColumn(c); hidden && row[c].is<std::int32_t>())
            row[c] = jet::readComplexValue(db.pager(), *hidden, row[c].as<std::int32_t>());
}

void appendToTable(jet::Database& db, const jet::CatalogEntry& entry, Recipe& recipe) {
    std::unique_ptr<jet::Table> table = db.openTable(entry);
    jet::TableWriter& writer = db.writer(*table);
    std::vector<std::vector<jet::Value>> copied;
    for (jet::RowId id : table->rowIds()) {
        if (copied.size() == kCopiedRows) break;
        try {
            std::vector<jet::Value> row = table->readRow(id);
            addChildRecords(db, writer, row);
            copied.push_back(std::move(row));
        } catch (const jet::Error&) {}
    }
    for (std::size_t k = 0, rows = 1 + recipe.next() % 3; k < rows; ++k) {
        try {
            writer.insert(makeRow(db.format(), writer.def(), copied, k, recipe));
        } catch (const jet::Error&) {
            // A refused row leaves the group as it was; the next one goes on.
        }
    }
}

// Appends rows to the user tables the recipe chooses and commits them.
// False when the file was refused.
bool appendEverywhere(const std::string& path, const std::string& password, Recipe& recipe, jet::FileIo& io) {
    try {
        jet::Database db(path, password, jet::Pager::Mode::ReadWrite, io);
        db.pager().setSynchronous(false);
        std::vector<const jet::CatalogEntry*> tables;
        for (const jet::CatalogEntry& entry : db.catalog().entries())
            if (entry.isLocalTable() && !entry.isSystem() && !entry.isAccessSystem()) tables.push_back(&entry);
        const std::size_t first = tables.empty() ? 0 : recipe.next() % tables.size();
        for (std::size_t i = 0; i < tables.size() && i < kTablesPerInput; ++i) {
            try {
                appendToTable(db, *tables[(first + i) % tables.size()], recipe);
            } catch (const jet::Error&) {
                // A table the engine cannot open or write; the others still take rows.
            }
        }
        db.pager().commit();
        return true;
    } catch (const jet::Error&) {
        return false;
    }
}

void writeFile(const fs::path& path, jet::ByteSpan bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

}  // namespace

void appendOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    std::size_t passwordLength = data[0];
    if (size < 2 + passwordLength) return;
    std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    std::size_t recipeLength = data[1 + passwordLength];
    std::size_t fileStart = 2 + passwordLength + recipeLength;
    if (size < fileStart) return;
    Recipe recipe(jet::ByteSpan(data + 2 + passwordLength, recipeLength));
    jet::ByteSpan file(data + fileStart, size - fileStart);

    Scratch scratch;
    const fs::path path = scratch.folder() / "fuzz.mdb";
    writeFile(path, file);
    GuardedFileIo io(path.string(), static_cast<off_t>(file.size()));
    if (appendEverywhere(path.string(), password, recipe, io)) {
        // What was written must read back, as far as the damage allows.
        try {
            jet::Database db(path.string(), password, jet::Pager::Mode::ReadOnly, io);
            readEverything(db);
        } catch (const jet::Error&) {}
    }
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.folder()))
        if (e.path() != path && e.path().string() != jet::Pager::journalPath(path.string()))
            fail("left " + e.path().string() + " behind");
}

}  // namespace fuzzing
