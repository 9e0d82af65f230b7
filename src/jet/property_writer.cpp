/*
 * Builds a property blob for Jet 4 and later. It holds the signature, one name-list block with
 * every property's name, then one map block with an empty name whose values refer to those names
 * by position. The typed constructors encode values little-endian. Every length stored in 16 bits
 * is checked first, so an oversized name or value raises a Usage error instead of being truncated.
 */
#include "jet/property_writer.h"

#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

constexpr std::uint8_t kSignature[4] = {'M', 'R', '2', 0};
constexpr std::uint16_t kNameListBlock = 0x80;
constexpr std::uint16_t kObjectMapBlock = 0x00;
constexpr std::size_t kBlockHeader = 6;
constexpr std::size_t kValueHeader = 8;

void append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append32(Bytes& b, std::uint32_t v) {
    append16(b, static_cast<std::uint16_t>(v));
    append16(b, static_cast<std::uint16_t>(v >> 16));
}

// Used for every 16-bit length and index; e.g. 65536 bytes throws, 65535 passes.
std::uint16_t checked16(std::size_t n) {
    if (n > 0xFFFF) throw Error(ErrorCode::Usage, "a property is too long to store");
    return static_cast<std::uint16_t>(n);
}

void appendBlock(Bytes& out, std::uint16_t type, const Bytes& body) {
    append32(out, static_cast<std::uint32_t>(kBlockHeader + body.size()));
    append16(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

// Names are written in vector order, which is the index each value stores; a duplicate name is
// written again under its own index.
Bytes nameList(const std::vector<PropertyValue>& properties) {
    Bytes body;
    for (const PropertyValue& p : properties) {
        Bytes name = utf8ToUtf16le(p.name);
        append16(body, checked16(name.size()));
        body.insert(body.end(), name.begin(), name.end());
    }
    return body;
}

// The object's own map has an empty name.
Bytes objectMap(const std::vector<PropertyValue>& properties) {
    Bytes body;
    // A 6-byte name block is its own 4-byte length plus a zero name length, which leaves the map
    // name empty when read back.
    append32(body, 6);
    append16(body, 0);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const PropertyValue& p = properties[i];
        // The value length counts its 8-byte header; e.g. a Long with 4 data bytes stores 12.
        append16(body, checked16(kValueHeader + p.data.size()));
        body.push_back(p.ddl ? 1 : 0);
        body.push_back(static_cast<std::uint8_t>(p.type));
        // Index i is this property's position in the name list written by nameList.
        append16(body, checked16(i));
        append16(body, checked16(p.data.size()));
        body.insert(body.end(), p.data.begin(), p.data.end());
    }
    return body;
}

}  // namespace

PropertyValue textProperty(const std::string& name, const std::string& text, bool ddl) {
    return PropertyValue{name, DataType::Text, ddl, utf8ToUtf16le(text)};
}

PropertyValue longProperty(const std::string& name, std::int32_t value, bool ddl) {
    Bytes data;
    append32(data, static_cast<std::uint32_t>(value));
    return PropertyValue{name, DataType::Long, ddl, data};
}

PropertyValue integerProperty(const std::string& name, std::int16_t value, bool ddl) {
    Bytes data;
    append16(data, static_cast<std::uint16_t>(value));
    return PropertyValue{name, DataType::Integer, ddl, data};
}

PropertyValue booleanProperty(const std::string& name, bool value, bool ddl) {
    return PropertyValue{name, DataType::Boolean, ddl, Bytes{static_cast<std::uint8_t>(value ? 1 : 0)}};
}

Bytes encodeObjectProperties(const std::vector<PropertyValue>& properties) {
    // No properties give an empty blob, not a lone signature.
    if (properties.empty()) return {};
    Bytes out(std::begin(kSignature), std::end(kSignature));
    appendBlock(out, kNameListBlock, nameList(properties));
    appendBlock(out, kObjectMapBlock, objectMap(properties));
    return out;
}

}  // namespace jet
