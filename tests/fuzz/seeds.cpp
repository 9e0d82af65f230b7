// Seeds are cut from the sample databases at run time, so that no bytes of
// them are kept in the repository.
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "fuzz/decoder_input.h"
#include "fuzz/targets.h"
#include "jet/database.h"
#include "jet/storage/data_page.h"
#include "jet/storage/usage_map.h"
#include "jet/table/long_value.h"

namespace fuzzing {

namespace {

struct Source {
    const char* file;
    const char* password;
};

// Every generation, both page encodings and the Office encryptions, and
// the value kinds that take the most decoding.
const Source kSources[] = {
    {"jet/V1997/testV1997.mdb", ""},
    {"jet/V1997/overflowTestV1997.mdb", ""},
    {"jet/V1997/testIndexCodesV1997.mdb", ""},
    {"jet/V2000/testPromotionV2000.mdb", ""},
    {"jet/V2003/testUnicodeCompV2003.mdb", ""},
    {"jet/V2003/overflowTestV2003.mdb", ""},
    {"jet/V2003/fixedNumericTestV2003.mdb", ""},
    {"jet/V2007/complexDataTestV2007.accdb", ""},
    {"jet/V2007/oldDatesV2007.accdb", ""},
    {"jet/V2007/testV2007.accdb", ""},
    {"jet/V2010/calcFieldTestV2010.accdb", ""},
    {"jet/V2010/testEmoticonsV2010.accdb", ""},
    {"jet/V2019/extDateTestV2019.accdb", ""},
    {"jet/templates/empty2016.accdb", ""},
    {"crypt/db97-enc.mdb", ""},
    {"crypt/db-enc.mdb", ""},
    {"crypt/db2007-oldenc.accdb", "Test123"},
    {"crypt/db-nonstandard.accdb", "password"},
    {"crypt/db2007-enc.accdb", "Test123"},
    {"crypt/db2013-enc.accdb", "1234"},
};

// Keeps the corpus small enough for the fuzzer to work through.
constexpr std::size_t kMaxFileSeed = 768 * 1024;
constexpr std::size_t kUserTablesPerFile = 6;
constexpr std::size_t kSystemTablesPerFile = 2;
constexpr std::size_t kRowsPerTable = 3;
constexpr std::size_t kPropertyBlobsPerFile = 6;
constexpr std::size_t kMaxLongValuePages = 16;

jet::Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return jet::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void append(jet::Bytes& out, jet::ByteSpan b) { out.insert(out.end(), b.begin(), b.end()); }

void appendU16(jet::Bytes& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void appendU32(jet::Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The definition's pages, renumbered to start at page 1.
jet::Bytes definitionPages(jet::Pager& pager, const jet::TableDef& def) {
    jet::Bytes out;
    for (std::size_t i = 0; i < def.pages.size(); ++i) {
        jet::Bytes page = *pager.read(def.pages[i]);
        std::uint32_t next = i + 1 < def.pages.size() ? static_cast<std::uint32_t>(i + 2) : 0;
        jet::put32(page, jet::TdefLayout::Page::kNextPage, next);
        append(out, page);
    }
    return out;
}

// A long value's descriptor and the pages it reaches, renumbered from page
// 1 with the pointers in the descriptor and along the chain rewritten.
std::optional<jet::Bytes> longValuePayload(jet::Pager& pager, jet::ByteSpan descriptor) {
    using L = jet::LongValueLayout;
    if (descriptor.size() > 255) return std::nullopt;
    jet::Bytes d(descriptor.begin(), descriptor.end());
    std::uint32_t type = jet::u32(d, L::kLengthOffset) & L::kTypeMask;
    std::vector<jet::Bytes> pages;
    if (type != L::kInline) {
        std::map<std::uint32_t, std::uint32_t> renumbered;
        auto place = [&](jet::RowId id) {
            auto [it, added] = renumbered.emplace(id.page, static_cast<std::uint32_t>(pages.size() + 1));
            if (added) pages.push_back(*pager.read(id.page));
            return jet::RowId{it->second, id.row};
        };
        jet::RowId id = jet::RowId::fromPacked(jet::u32(d, L::kPointerOffset));
        jet::put32(d, L::kPointerOffset, place(id).packed());
        std::size_t remaining = jet::u32(d, L::kLengthOffset) & ~L::kTypeMask;
        while (type == L::kChained && pages.size() < kMaxLongValuePages) {
            std::size_t index = renumbered.at(id.page) - 1;
            jet::RowSlot slot = jet::DataPage(pager.format(), pages[index]).slot(id.row);
            std::size_t carried = slot.end - slot.start - L::kChainPointerSize;
            if (carried >= remaining) break;
            remaining -= carried;
            jet::RowId next = jet::RowId::fromPacked(jet::u32(pages[index], slot.start));
            std::uint32_t renumberedNext = place(next).packed();
            jet::put32(pages[index], slot.start, renumberedNext);
            id = next;
        }
    }
    jet::Bytes out{static_cast<std::uint8_t>(d.size())};
    append(out, d);
    for (const jet::Bytes& p : pages) append(out, p);
    return out;
}

void tableSeeds(jet::Database& db, const jet::CatalogEntry& entry, std::vector<jet::Bytes>& out) {
    jet::Pager& pager = db.pager();
    jet::Version v = db.format().version;
    std::unique_ptr<jet::Table> table = db.openTable(entry);
    const jet::TableDef& def = table->def();
    jet::Bytes definition = definitionPages(pager, def);
    out.push_back(decoderInput(v, DecoderKind::TableDef, definition));

    for (std::uint32_t pointer : {def.ownedPagesPointer, def.freePagesPointer}) {
        jet::RowId at = jet::RowId::fromPacked(pointer);
        jet::Bytes payload;
        appendU32(payload, jet::RowId{1, at.row}.packed());
        append(payload, *pager.read(at.page));
        out.push_back(decoderInput(v, DecoderKind::UsageMap, payload));
    }

    std::vector<jet::RowId> ids = table->rowIds();
    jet::RowDecoder decoder(pager, def);
    std::size_t sampled = std::min(ids.size(), kRowsPerTable);
    for (std::size_t k = 0; k < sampled; ++k) {
        jet::PageRef holder;
        jet::ByteSpan row = jet::locateRow(pager, ids[k * ids.size() / sampled], holder);
        jet::Bytes payload;
        appendU16(payload, row.size());
        append(payload, row);
        append(payload, definition);
        out.push_back(decoderInput(v, DecoderKind::Row, payload));

        jet::RowLayout layout = jet::parseRowLayout(db.format(), row, def.varColumnCount > 0);
        for (std::size_t c = 0; c < def.columns.size(); ++c) {
            bool isNull = false;
            jet::ByteSpan bytes = decoder.columnBytes(row, layout, c, isNull);
            if (isNull || bytes.empty()) continue;
            if (def.columns[c].isLongValue()) {
                if (auto lv = longValuePayload(pager, bytes))
                    out.push_back(decoderInput(v, DecoderKind::LongValue, *lv));
            } else if (def.columns[c].type() == jet::DataType::Text) {
                jet::Bytes payload{0};
                append(payload, bytes);
                out.push_back(decoderInput(v, DecoderKind::Text, payload));
            }
        }
    }
}

void fileSeeds(const std::filesystem::path& path, const Source& source, std::vector<jet::Bytes>& out) {
    jet::Database db(path.string(), source.password);
    jet::Pager& pager = db.pager();
    jet::Version v = db.format().version;
    if (std::filesystem::file_size(path) <= kMaxFileSeed) {
        jet::Bytes pages;
        for (std::uint32_t p = 1; p < pager.pageCount(); ++p) append(pages, *pager.read(p));
        out.push_back(decoderInput(v, DecoderKind::Database, pages));
    }
    std::size_t userTables = 0, systemTables = 0, blobs = 0;
    for (const jet::CatalogEntry& entry : db.catalog().entries()) {
        // The user's objects hold the varied column types and properties;
        // the catalogue lists its own first.
        bool system = entry.isSystem() || entry.isAccessSystem();
        if (!system && !entry.properties.empty() && blobs++ < kPropertyBlobsPerFile)
            out.push_back(decoderInput(v, DecoderKind::Properties, entry.properties));
        if (!entry.isLocalTable()) continue;
        if (system ? systemTables++ >= kSystemTablesPerFile : userTables++ >= kUserTablesPerFile) continue;
        try {
            tableSeeds(db, entry, out);
        } catch (const jet::Error&) {
            // A table the engine cannot read yet gives no seeds; the others still do.
        }
    }
}

// Files to append to: index trees of one and several levels, unique and
// foreign keys, long values, complex columns, extended dates, and each page
// protection that opens quickly (Office's Agile encryption takes a tenth
// of a second for its key, and the target opens each input twice).
const Source kAppendSources[] = {
    {"jet/V1997/indexTestV1997.mdb", ""},
    {"jet/V1997/test2V1997.mdb", ""},
    {"jet/V2000/bigIndexTestV2000.mdb", ""},
    {"jet/V2000/indexTestV2000.mdb", ""},
    {"jet/V2003/compIndexTestV2003.mdb", ""},
    {"jet/V2003/overflowTestV2003.mdb", ""},
    {"jet/V2003/testIndexPropertiesV2003.mdb", ""},
    {"jet/V2007/complexDataTestV2007.accdb", ""},
    {"jet/V2007/test2V2007.accdb", ""},
    {"jet/V2010/bigIndexTestV2010.accdb", ""},
    {"jet/V2010/testEmoticonsV2010.accdb", ""},
    {"jet/V2019/extDateTestV2019.accdb", ""},
    {"crypt/db97-enc.mdb", ""},
    {"crypt/db-enc.mdb", ""},
    {"crypt/db2007-oldenc.accdb", "Test123"},
    {"crypt/db-nonstandard.accdb", "password"},
};

// A recipe that gives the first table two rows with values of every kind
// the target makes (append.cpp reads it); the other tables get copies.
const std::uint8_t kAppendRecipe[] = {
    0,                                              // start at the first user table
    1,                                              // two rows
    0, 3,                                           // first row: moved by 1, three columns set
    1, 1, 5,  'h', 'e', 'l', 'l', 'o',              // column 1: a short text
    2, 2, 60, 1,   'a', 'b',                        // column 2: a text of 5,820 characters
    3, 3, 7,  0,   0,   0,   0,   0,   0,    0,     // column 3: the number 7
    0, 3,                                           // second row: moved by 2, three columns set
    4, 6, 20,                                       // column 4: 7,760 bytes
    5, 5, 3,  1,   2,   3,                          // column 5: three bytes
    6, 4, 0,  0,   0,   0,   0,   0,   0xF0, 0x3F,  // column 6: the number 1.0
};

}  // namespace

std::vector<jet::Bytes> decoderSeeds(const std::filesystem::path& fixtures) {
    std::vector<jet::Bytes> out;
    for (const Source& source : kSources) fileSeeds(fixtures / source.file, source, out);
    return out;
}

std::vector<jet::Bytes> wholeFileSeeds(const std::filesystem::path& fixtures) {
    std::vector<jet::Bytes> out;
    for (const Source& source : kSources) {
        std::filesystem::path path = fixtures / source.file;
        if (std::filesystem::file_size(path) > kMaxFileSeed) continue;
        std::string password = source.password;
        jet::Bytes seed{static_cast<std::uint8_t>(password.size())};
        seed.insert(seed.end(), password.begin(), password.end());
        append(seed, readFile(path));
        out.push_back(std::move(seed));
    }
    return out;
}

std::vector<jet::Bytes> appendSeeds(const std::filesystem::path& fixtures) {
    std::vector<jet::Bytes> out;
    for (const Source& source : kAppendSources) {
        std::string password = source.password;
        jet::Bytes seed{static_cast<std::uint8_t>(password.size())};
        seed.insert(seed.end(), password.begin(), password.end());
        seed.push_back(sizeof kAppendRecipe);
        seed.insert(seed.end(), std::begin(kAppendRecipe), std::end(kAppendRecipe));
        append(seed, readFile(fixtures / source.file));
        out.push_back(std::move(seed));
    }
    return out;
}

}  // namespace fuzzing
