/*
 * Parses a property blob into maps of typed raw values and finds a property in them by
 * case-insensitive map and property name. After a four-byte signature, the blob is a run of
 * blocks, each prefixed with its length and type. A name-list block adds to one shared table of
 * names. Every other block is a map whose values refer to those names by index, so names must be
 * read before the maps that use them. Text is decoded from the given code page in Jet 3 files and
 * from UTF-16LE otherwise.
 */
#include "jet/properties.h"

#include <algorithm>
#include <vector>

#include "jet/table_def.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

constexpr std::uint8_t kJet3Signature[4] = {'K', 'K', 'D', 0};
constexpr std::uint8_t kJet4Signature[4] = {'M', 'R', '2', 0};
constexpr std::uint16_t kNameListBlock = 0x80;
constexpr std::size_t kBlockHeader = 6;  // length and type
constexpr std::size_t kValueHeader = 8;  // length, ddl flag, type, name index, data length

}  // namespace

// Maps are scanned in their iteration order, and the first matching property in any matching map
// is returned; nullptr when none matches.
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
    if (b.size() < 4) return out;
    bool jet3Sig = std::equal(b.begin(), b.begin() + 4, kJet3Signature);
    bool jet4Sig = std::equal(b.begin(), b.begin() + 4, kJet4Signature);
    // Either signature is accepted in any file; only the format decides how text is decoded.
    if (!jet3Sig && !jet4Sig) throw Error(ErrorCode::Corrupt, "a property list has an unknown signature");
    auto text = [&](ByteSpan s) { return f.jet3 ? decodeCodePage(s, codePage) : utf16leToUtf8(s); };
    auto readName = [&](ByteSpan s, std::size_t& pos) {
        std::size_t len = u16(s, pos);
        std::string n = text(sub(s, pos + 2, len));
        pos += 2 + len;
        return n;
    };

    std::vector<std::string> names;
    std::size_t pos = 4;
    // A trailing fragment too short for a block header is ignored.
    while (pos + kBlockHeader <= b.size()) {
        std::size_t blockLen = u32(b, pos);
        std::uint16_t type = u16(b, pos + 4);
        if (blockLen < kBlockHeader) throw Error(ErrorCode::Corrupt, "a property block is too short");
        ByteSpan block = sub(b, pos + kBlockHeader, blockLen - kBlockHeader);
        pos += blockLen;
        std::size_t p = 0;
        if (type == kNameListBlock) {
            while (p < block.size()) names.push_back(readName(block, p));
            continue;
        }
        std::string mapName;
        if (p + 4 <= block.size()) {
            std::size_t nameBlockLen = u32(block, p);
            if (nameBlockLen < 4) throw Error(ErrorCode::Corrupt, "a property block has a bad name");
            // A name block of 4 to 6 bytes holds no name text, so the map's name stays empty; e.g.
            // a length of 6 is the 4-byte length plus a zero 2-byte name length.
            if (nameBlockLen > 6) {
                std::size_t q = p + 4;
                mapName = readName(block, q);
            }
            p += nameBlockLen;
        }
        auto& props = out.maps[mapName];
        while (p + kValueHeader <= block.size()) {
            std::size_t valLen = u16(block, p);
            if (valLen < kValueHeader) throw Error(ErrorCode::Corrupt, "a property value is too short");
            std::uint8_t dataType = u8(block, p + 3);
            std::size_t nameIndex = u16(block, p + 4);
            std::size_t dataLen = u16(block, p + 6);
            ByteSpan data = sub(block, p + kValueHeader, dataLen);
            // A value whose name index is past the names read so far is dropped; a repeated name
            // in one map overwrites the earlier value.
            if (nameIndex < names.size()) props[names[nameIndex]] = Property{dataType, Bytes(data.begin(), data.end())};
            p += valLen;
        }
    }
    return out;
}

}  // namespace jet
