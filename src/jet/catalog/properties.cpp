/*
 * Reads and writes LvProp property blobs. A blob is a 4-byte signature followed by blocks, each
 * with a 4-byte length (header included) and a 2-byte type. The name-list block pools the property
 * names. Every other block holds one map: its name, then values that point into the pool by index.
 * Parsing needs the name list before the blocks that index it, so encodeProperties writes it
 * first.
 */
#include "jet/catalog/properties.h"

#include <algorithm>
#include <vector>

#include "jet/core/text_codec.h"
#include "jet/schema/table_def.h"

namespace jet {

namespace {

constexpr std::uint8_t kJet3Signature[4] = {'K', 'K', 'D', 0};
constexpr std::uint8_t kJet4Signature[4] = {'M', 'R', '2', 0};
constexpr std::uint16_t kNameListBlock = 0x80;
constexpr std::uint16_t kObjectBlock = 0x00;
constexpr std::uint16_t kColumnBlock = 0x01;
constexpr std::size_t kMapNameHeader = 6;  // its length, then the name's
constexpr std::size_t kBlockHeader = 6;    // length and type
constexpr std::size_t kValueHeader = 8;    // length, ddl flag, type, name index, data length

}  // namespace

// Both names compare case-insensitively, so when two keys differ only by case, the first in map
// order wins.
const Property* PropertyMaps::find(const std::string& mapName, const std::string& property) const {
    for (const auto& [name, props] : maps) {
        if (!namesEqual(name, mapName)) continue;
        for (const auto& [pname, p] : props)
            if (namesEqual(pname, property)) return &p;
    }
    return nullptr;
}

PropertyMaps parseProperties(const Format& f, std::uint16_t codePage, ByteSpan b) {
    PropertyMaps out;
    // A blob shorter than a signature gives no maps and no error.
    if (b.size() < 4) return out;
    bool jet3Sig = std::equal(b.begin(), b.begin() + 4, kJet3Signature);
    bool jet4Sig = std::equal(b.begin(), b.begin() + 4, kJet4Signature);
    if (!jet3Sig && !jet4Sig) throw Error(ErrorCode::Corrupt, "a property list has an unknown signature");
    auto text = [&](ByteSpan s) { return decodeFileText(f.jet3, s, codePage); };
    // A name is a 2-byte byte count followed by that many bytes of text; pos moves past both.
    auto readName = [&](ByteSpan s, std::size_t& pos) {
        std::size_t len = u16(s, pos);
        std::string n = text(sub(s, pos + 2, len));
        pos += 2 + len;
        return n;
    };

    std::vector<std::string> names;
    std::size_t pos = 4;
    while (pos + kBlockHeader <= b.size()) {
        std::size_t blockLen = u32(b, pos);
        std::uint16_t type = u16(b, pos + 4);
        // A length below the header would never move pos forward, so it is rejected instead of
        // looped on.
        if (blockLen < kBlockHeader) throw Error(ErrorCode::Corrupt, "a property block is too short");
        ByteSpan block = sub(b, pos + kBlockHeader, blockLen - kBlockHeader);
        pos += blockLen;
        std::size_t p = 0;
        // Every name-list block appends to the same pool, so names from several list blocks are
        // indexed together.
        if (type == kNameListBlock) {
            while (p < block.size()) names.push_back(readName(block, p));
            continue;
        }
        std::string mapName;
        if (p + 4 <= block.size()) {
            std::size_t nameBlockLen = u32(block, p);
            if (nameBlockLen < 4) throw Error(ErrorCode::Corrupt, "a property block has a bad name");
            // The name part's length counts itself, so a length of 4 to 6 means no name and gives
            // the object's own map "". A column named ID, 4 bytes in UTF-16, gives 4 + 2 + 4 = 10.
            if (nameBlockLen > 6) {
                std::size_t q = p + 4;
                mapName = readName(block, q);
            }
            p += nameBlockLen;
        }
        // Blocks with the same name fill one map, and a repeated property name overwrites the
        // earlier value.
        auto& props = out.maps[mapName];
        while (p + kValueHeader <= block.size()) {
            std::size_t valLen = u16(block, p);
            // Checked so that p always moves forward.
            if (valLen < kValueHeader) throw Error(ErrorCode::Corrupt, "a property value is too short");
            bool ddl = u8(block, p + 2) != 0;
            std::uint8_t dataType = u8(block, p + 3);
            std::size_t nameIndex = u16(block, p + 4);
            std::size_t dataLen = u16(block, p + 6);
            ByteSpan data = sub(block, p + kValueHeader, dataLen);
            // A value whose name index lies outside the pool is dropped.
            if (nameIndex < names.size())
                props[names[nameIndex]] = Property{dataType, Bytes(data.begin(), data.end()), ddl};
            p += valLen;
        }
    }
    return out;
}

namespace {

void append16(Bytes& b, std::size_t v) {
    // Written little-endian; a value above 0xFFFF is refused rather than cut short.
    if (v > 0xFFFF) throw Error(ErrorCode::Usage, "a property is too large to be stored");
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append32(Bytes& b, std::size_t v) {
    append16(b, v & 0xFFFF);
    append16(b, v >> 16);
}

void appendName(Bytes& b, const std::string& name) {
    Bytes text = utf8ToUtf16le(name);
    append16(b, text.size());
    b.insert(b.end(), text.begin(), text.end());
}

// A block: its length (header included) and type, then the content.
void appendBlock(Bytes& out, std::uint16_t type, const Bytes& content) {
    append32(out, kBlockHeader + content.size());
    append16(out, type);
    out.insert(out.end(), content.begin(), content.end());
}

// Names match exactly and case-sensitively. A property name used by several maps, such as Format
// on two columns, is pooled once and shares its index.
std::size_t nameIndex(std::vector<std::string>& pool, const std::string& name) {
    auto it = std::find(pool.begin(), pool.end(), name);
    if (it != pool.end()) return static_cast<std::size_t>(it - pool.begin());
    pool.push_back(name);
    return pool.size() - 1;
}

Bytes mapBlock(const std::string& mapName, const std::map<std::string, Property>& props,
               std::vector<std::string>& pool) {
    Bytes b;
    Bytes name = utf8ToUtf16le(mapName);
    append32(b, kMapNameHeader + name.size());
    append16(b, name.size());
    b.insert(b.end(), name.begin(), name.end());
    // Values are written in the map's key order.
    for (const auto& [propName, p] : props) {
        append16(b, kValueHeader + p.data.size());
        b.push_back(p.ddl ? 1 : 0);
        b.push_back(p.type);
        append16(b, nameIndex(pool, propName));
        append16(b, p.data.size());
        b.insert(b.end(), p.data.begin(), p.data.end());
    }
    return b;
}

}  // namespace

Bytes encodeProperties(const Format& f, const PropertyMaps& maps) {
    if (f.jet3) throw Error(ErrorCode::Unsupported, "properties cannot be written in Access 97 (Jet 3) files");
    std::vector<std::string> pool;
    Bytes blocks;
    // The object's own map ("") sorts first, where Access keeps it.
    for (const auto& [mapName, props] : maps.maps)
        appendBlock(blocks, mapName.empty() ? kObjectBlock : kColumnBlock, mapBlock(mapName, props, pool));
    // The pool is complete only after every map block is built, so the name list is built last but
    // placed first.
    Bytes names;
    for (const std::string& n : pool) appendName(names, n);
    Bytes out(std::begin(kJet4Signature), std::end(kJet4Signature));
    appendBlock(out, kNameListBlock, names);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

}  // namespace jet
