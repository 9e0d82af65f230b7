#include "jet/create/database_creator.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <random>

#include "jet/catalog/system_table_layout.h"
#include "jet/catalog/system_tables.h"
#include "jet/core/calendar.h"
#include "jet/database.h"
#include "jet/storage/crypto/cryptoapi_record.h"
#include "jet/storage/crypto/encoding_key.h"
#include "jet/storage/file_io.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/page_codec.h"
#include "jet/storage/pager.h"

namespace jet {

namespace {

constexpr char kJetSignature[] = "Standard Jet DB";
constexpr char kAceSignature[] = "Standard ACE DB";
constexpr std::size_t kSignatureOffset = 4;
// Fields Access sets in every header it writes: two flag words, the pages of
// the first four system tables, the engine's build and version text, and a
// table of words near the end of the page.
constexpr std::size_t kFlagsOffset = 0x18;
constexpr std::size_t kSystemPagesOffset = 0x20;
constexpr std::size_t kBuildOffset = 0x98;
constexpr std::uint32_t kBuild = 1620;
constexpr char kEngineVersion[] = "4.0";
constexpr std::size_t kWordTableOffset = 0xE00;

std::uint8_t versionByte(Version v) { return v == Version::Jet4 ? 0x01 : 0x02; }

// Access 2000-2007 know only the General order whose keys the legacy tables give.
SortOrder storedSortOrder(const DatabaseOptions& o) {
    if (o.sortOrder == kGeneral || o.sortOrder == kGeneralLegacy) return kGeneralLegacy;
    throw Error(ErrorCode::Unsupported,
                "a new database can only take the General sort order, not " + sortOrderName(o.sortOrder));
}

// An Access 2007 password encrypts every page but the header with a key
// that only the password unlocks, named by the header's encoding key and
// encryption record.
void addEncryption(DatabaseHeader& h, const std::string& password) {
    crypto::EncodingKey key;
    do {
        Bytes random = crypto::secureRandom(key.size());
        std::copy(random.begin(), random.end(), key.begin());
    } while (crypto::isBlank(key));  // a blank key marks pages that are not encoded
    std::copy(key.begin(), key.end(), h.page.begin() + HeaderLayout::kEncodingKeyOffset);
    Bytes record = crypto::newRc4CryptoApiRecord(password);
    put16(h.page, HeaderLayout::kCryptInfoOffset, static_cast<std::uint16_t>(record.size()));
    std::copy(record.begin(), record.end(), h.page.begin() + HeaderLayout::kCryptInfoOffset + 2);
}

// What names the file: the signature, the format and the fixed fields.
void putIdentity(Bytes& p, Version v, const std::vector<std::uint32_t>& definitions) {
    std::copy(std::begin(HeaderLayout::kMagic), std::end(HeaderLayout::kMagic), p.begin());
    const char* signature = v == Version::Jet4 ? kJetSignature : kAceSignature;
    std::copy(signature, signature + sizeof kJetSignature, p.begin() + kSignatureOffset);
    p[HeaderLayout::kVersionOffset] = versionByte(v);
    put32(p, kFlagsOffset, 0x100);
    put32(p, kFlagsOffset + 4, 0x101);
    for (std::size_t k = 0; k < 4; ++k) put32(p, kSystemPagesOffset + 4 * k, definitions[k]);
    put32(p, kBuildOffset, kBuild);
    std::copy(kEngineVersion, kEngineVersion + sizeof kEngineVersion, p.begin() + kBuildOffset + 4);
    for (std::size_t at = kWordTableOffset; at + 2 <= p.size(); at += 2) put16(p, at, 0x0100);
}

void putLocale(Bytes& p, const DatabaseOptions& o) {
    put16(p, HeaderLayout::kCodePageOffset, o.codePage);
    SortOrder sort = storedSortOrder(o);
    put16(p, HeaderLayout::kSortOrderJet4, sort.value);
    p[HeaderLayout::kSortOrderJet4 + 3] = static_cast<std::uint8_t>(sort.version);
}

// The header unmasked; the password mask derives from the creation date.
DatabaseHeader newHeader(const DatabaseOptions& o, double created, const std::vector<std::uint32_t>& definitions) {
    DatabaseHeader h;
    h.format = &formatFor(o.version);
    h.page.assign(h.format->pageSize, 0);
    h.codePage = o.codePage;
    h.creationDate = created;
    putIdentity(h.page, o.version, definitions);
    putLocale(h.page, o);
    putF64(h.page, HeaderLayout::kCreationDateOffset, created);
    // ACE keeps the header's password empty, masked all the same.
    storePassword(h, o.version == Version::Jet4 ? o.password : std::string());
    if (o.version != Version::Jet4 && !o.password.empty()) addEncryption(h, o.password);
    return h;
}

// The system tables' definitions take the pages right after the header and
// the page map, so that the header names the first four before any table
// is laid out.
std::vector<std::uint32_t> definitionPages(Version v) {
    std::vector<std::uint32_t> pages(systemTables(v).size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<std::uint32_t>(kGlobalUsageMapPage + 1 + i);
    return pages;
}

// The pages the new file starts with: the header and the page map, which
// holds the definitions' pages as used already.
std::vector<Bytes> initialPages(const DatabaseOptions& o, double created,
                                const std::vector<std::uint32_t>& definitions) {
    const Format& f = formatFor(o.version);
    Bytes map = globalUsageMapPage(f, definitions.back() + 1);
    DatabaseHeader header = newHeader(o, created, definitions);
    if (auto codec = makePageCodec(f, header.page, o.password)) codec->encode(kGlobalUsageMapPage, map);
    return {maskedHeaderPage(header), map};
}

[[noreturn]] void ioError(const std::string& what, const std::string& path) {
    throw Error(ErrorCode::Io, "cannot " + what + " " + path + ": " + systemReason());
}

void writePages(int fd, const std::string& path, const std::vector<Bytes>& pages) {
    FileIo& io = defaultFileIo();
    off_t offset = 0;
    for (const Bytes& p : pages) {
        writeFully(io, fd, p.data(), p.size(), offset, "the new database " + path);
        offset += static_cast<off_t>(p.size());
    }
    if (io.sync(fd) != 0) ioError("flush", path);
}

// A new file beside the target, under a name nothing else has, with the
// permissions a file the user creates gets.
std::string createTemporary(const std::string& path, const std::vector<Bytes>& pages) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".new-%08x", random());
        std::string name = path + suffix;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) ioError("create a file beside", path);
        try {
            writePages(fd, name, pages);
        } catch (...) {
            ::close(fd);
            ::unlink(name.c_str());
            throw;
        }
        if (::close(fd) != 0) {
            ::unlink(name.c_str());
            ioError("write", name);
        }
        return name;
    }
    throw Error(ErrorCode::Io, "cannot find a free name beside " + path);
}

Bytes sidBytes(Sid sid) { return Bytes{static_cast<std::uint8_t>(sid >> 8), static_cast<std::uint8_t>(sid & 0xFF)}; }

// Adds rows through the engine's own writer, so that their indexes, usage
// maps and counters are kept as for any row.
class CatalogueFiller {
public:
    CatalogueFiller(Database& db, const std::vector<std::uint32_t>& definitions, Version v, double created)
        : db_(db), definitions_(definitions), version_(v), created_(created) {}

    void fill() {
        const std::vector<SystemTable>& tables = systemTables(version_);
        for (const SystemObject& o : systemObjects(version_)) addObject(o);
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const SystemTable& t = tables[i];
            addObject(SystemObject{t.name, static_cast<std::int32_t>(definitions_[i]), ids_.at("Tables"),
                                   static_cast<std::int16_t>(ObjectType::Table), t.catalogFlags, t.owner});
        }
        for (const SystemAce& a : systemAces(version_))
            add("MSysACEs", {{"ObjectId", ids_.at(a.object)},
                             {"SID", sidBytes(a.sid)},
                             {"ACM", a.mask},
                             {"FInheritable", a.inheritable}});
        for (const SystemRow& r : systemRows(version_, ids_)) add(r.table, r.values);
    }

private:
    std::size_t tableNumbered(const std::string& name) const {
        const std::vector<SystemTable>& tables = systemTables(version_);
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (tables[i].name == name) return i;
        throw Error(ErrorCode::NotFound, "no system table " + name);
    }

    TableWriter& writerOf(const std::string& name) {
        std::size_t i = tableNumbered(name);
        if (!tables_[i]) {
            CatalogEntry entry;
            entry.id = static_cast<std::int32_t>(definitions_[i]);
            entry.name = name;
            tables_[i] = db_.openTable(entry);
        }
        return db_.writer(*tables_[i]);
    }

    void add(const std::string& table, const std::vector<std::pair<std::string, Value>>& values) {
        TableWriter& w = writerOf(table);
        std::vector<Value> row(w.def().columns.size());
        for (const auto& [column, value] : values) {
            std::optional<std::size_t> at = w.def().findColumn(column);
            if (!at) throw Error(ErrorCode::NotFound, table + " has no column " + column);
            row[*at] = value;
        }
        w.insert(std::move(row));
    }

    void addObject(const SystemObject& o) {
        std::vector<std::pair<std::string, Value>> values = {
            {"Id", o.id},
            {"ParentId", o.parentId},
            {"Name", std::string(o.name)},
            {"Type", o.type},
            {"DateCreate", DateTime{created_}},
            {"DateUpdate", DateTime{created_}},
            {"Flags", static_cast<std::int32_t>(o.flags)},
        };
        if (o.owner != 0) values.emplace_back("Owner", sidBytes(o.owner));
        PropertyMaps properties;
        properties.maps[""] = systemProperties(version_, o.name);
        if (!properties.maps[""].empty()) values.emplace_back("LvProp", encodeProperties(db_.format(), properties));
        add("MSysObjects", values);
        ids_[o.name] = o.id;
    }

    Database& db_;
    const std::vector<std::uint32_t>& definitions_;
    Version version_;
    double created_;
    std::map<std::size_t, std::unique_ptr<Table>> tables_;
    std::map<std::string, std::int32_t> ids_;
};

// Through a pager, so that the system tables get their maps, index roots
// and definition pages from the same writer as any table created later.
void addSystemTables(const std::string& file, const DatabaseOptions& o, const std::vector<std::uint32_t>& definitions) {
    Pager pager(file, o.password, Pager::Mode::ReadWrite);
    pager.begin();
    writeSystemTables(pager, systemTables(o.version), definitions);
    pager.commit();
}

void fillCatalogue(const std::string& file, const DatabaseOptions& o, const std::vector<std::uint32_t>& definitions,
                   double created) {
    Database db(file, o.password, Pager::Mode::ReadWrite);
    db.pager().begin();
    CatalogueFiller(db, definitions, o.version, created).fill();
    db.pager().commit();
}

// The file must read back as a database with the catalogue just written.
void checkReadable(const std::string& file, const DatabaseOptions& o) {
    Database db(file, o.password);
    std::size_t expected = systemObjects(o.version).size() + systemTables(o.version).size();
    if (db.catalog().entries().size() != expected)
        throw Error(ErrorCode::Corrupt, "the new database did not read back whole");
}

void removeQuietly(const std::string& file) {
    ::unlink(file.c_str());
    ::unlink(Pager::journalPath(file).c_str());
}

// Moves the finished file to its name unless something took that name meanwhile.
void publish(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw Error(ErrorCode::Usage, to + " already exists");
        ioError("name the new database", to);
    }
    std::filesystem::path dir = std::filesystem::absolute(to).parent_path();
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void createDatabase(const std::string& path, const DatabaseOptions& options) {
    if (options.version != Version::Jet4 && options.version != Version::Ace12)
        throw Error(ErrorCode::Unsupported,
                    "new databases are made in the Access 2000 (.mdb) or Access 2007 (.accdb) "
                    "format only, not " +
                        versionName(options.version));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) throw Error(ErrorCode::Usage, path + " already exists");
    double created = oleDateNow();
    std::vector<std::uint32_t> definitions = definitionPages(options.version);
    std::string temporary = createTemporary(path, initialPages(options, created, definitions));
    try {
        addSystemTables(temporary, options, definitions);
        fillCatalogue(temporary, options, definitions, created);
        checkReadable(temporary, options);
        ::unlink(Pager::journalPath(temporary).c_str());
        publish(temporary, path);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

}  // namespace jet
