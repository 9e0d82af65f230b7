// Text as the formats store it: UTF-16LE with the optional one-byte
// "Unicode compression" (Jet 4 and later), or a Windows code page (Jet 3).
// The engine itself carries text as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/core/bytes.h"

namespace jet {

// The code point at text[i], moving `i` past it. Throws Error(Conversion)
// for bytes that are not UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& i);
// Characters, and UTF-16 code units, of UTF-8 text; both check it.
std::size_t codePointCount(std::string_view text);
std::size_t utf16Length(std::string_view text);

std::string utf16leToUtf8(ByteSpan bytes);
Bytes utf8ToUtf16le(std::string_view text);
std::u32string utf8ToCodePoints(std::string_view text);
std::string codePointsToUtf8(std::u32string_view cps);
// Throws Error(Conversion) for bytes that are not UTF-8.
void requireUtf8(std::string_view text);

// Stored text of a Jet 4/ACE column: either compressed (starts FF FE) or
// plain UTF-16LE.
std::string decodeStoredText(ByteSpan bytes);
// Encodes for storage, compressing when `allowCompression` is set and the
// compressed form is shorter.
Bytes encodeStoredText(std::string_view text, bool allowCompression);

// Single-byte and multi-byte Windows code pages of Jet 3 files. Code page 0
// stands for the Western default, 1252.
std::string decodeCodePage(ByteSpan bytes, std::uint16_t codePage);
// Throws Error(Conversion) when a character has no place in the code page.
Bytes encodeCodePage(std::string_view text, std::uint16_t codePage);

// Text as a file keeps it: a Jet 3 file in its code page, a later one in
// UTF-16LE. Names, properties and the password are plain; a column value of
// a later file may also be compressed.
std::string decodeFileText(bool jet3, ByteSpan bytes, std::uint16_t codePage);
std::string decodeColumnText(bool jet3, ByteSpan bytes, std::uint16_t codePage);

}  // namespace jet
