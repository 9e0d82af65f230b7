/*
 * Reads and writes the header page. detectVersion checks the leading bytes, the signature and the
 * version byte. parseHeader copies one page, unmasks its masked region with RC4 under a fixed key,
 * and reads the code page, the sort order and, from Jet 4 on, the creation date. The resulting
 * DatabaseHeader keeps the page unmasked in memory, and maskedHeaderPage masks a copy again for
 * writing back. The password sits in that page XORed with a second mask derived from the creation
 * date, so the date must be parsed or set before the password is read or stored.
 */
#include "jet/storage/header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jet/core/text_codec.h"
#include "jet/storage/crypto/rc4.h"

namespace jet {

namespace {

constexpr std::uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr char kJetSignature[] = "Standard Jet DB";
constexpr char kAceSignature[] = "Standard ACE DB";
constexpr std::size_t kSignatureOffset = 4;

// RC4 XORs a keystream, so this one call both masks and unmasks the region.
void toggleMask(const Format& f, MutableByteSpan page) {
    crypto::rc4(ByteSpan(kHeaderMaskKey, 4), page.subspan(HeaderLayout::kMaskedOffset, f.maskedHeaderSize));
}

// Jet 4 further masks the password with the whole-day part of the creation
// date, repeated over the password bytes.
Bytes passwordMask(const DatabaseHeader& h) {
    Bytes mask(h.format->passwordSize, 0);
    // For Jet 3 the mask stays all zeros, so the XOR leaves the stored bytes unchanged.
    if (h.format->jet3) return mask;
    double d = h.creationDate;
    // The range check keeps the conversion defined: NaN, infinities and out-of-range dates give
    // day 0. Example: 36526.75 floors to 36526, which is 0x8EAE, so the mask bytes are AE 8E 00 00
    // repeated.
    std::int32_t day =
        std::isfinite(d) && d > -2147483648.0 && d < 2147483648.0 ? static_cast<std::int32_t>(std::floor(d)) : 0;
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(day) >> (8 * i));
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = b[i % 4];
    return mask;
}

}  // namespace

std::string sortOrderName(SortOrder s) {
    if (s == kGeneral97) return "General (Access 97)";
    if (s == kGeneralLegacy) return "General legacy";
    if (s == kGeneral) return "General";
    // Any sort order other than the three named ones.
    return "locale " + std::to_string(s.value) + " version " + std::to_string(s.version);
}

Version detectVersion(ByteSpan b) {
    // The size is checked first so that the magic, the signature at offset 4 and the version byte
    // at 0x14 all lie inside b.
    if (b.size() < 0x20 || !std::equal(std::begin(HeaderLayout::kMagic), std::end(HeaderLayout::kMagic), b.begin()))
        throw Error(ErrorCode::NotADatabase, "the file is not an Access database");
    // sizeof minus one drops the terminating NUL; both signatures are 15 bytes long, so one
    // subspan serves both comparisons.
    auto sig = b.subspan(kSignatureOffset, sizeof kJetSignature - 1);
    bool jetSig = std::equal(sig.begin(), sig.end(), kJetSignature);
    bool aceSig = std::equal(sig.begin(), sig.end(), kAceSignature);
    if (!jetSig && !aceSig) throw Error(ErrorCode::NotADatabase, "the file is not an Access database");
    switch (b[HeaderLayout::kVersionOffset]) {
        case 0x00: return Version::Jet3;
        case 0x01: return Version::Jet4;
        case 0x02: return Version::Ace12;
        case 0x03: return Version::Ace14;
        case 0x04: return Version::Ace15;
        case 0x05: return Version::Ace16;
        case 0x06: return Version::Ace17;
        default:
            throw Error(ErrorCode::Unsupported,
                        "the database was made by a version of Access this program does not know");
    }
}

DatabaseHeader parseHeader(ByteSpan raw) {
    Version v = detectVersion(raw);
    DatabaseHeader h;
    h.format = &formatFor(v);
    if (raw.size() < h.format->pageSize)
        throw Error(ErrorCode::NotADatabase, "the file is too short to be an Access database");
    // Only the first page is copied; the caller's bytes stay masked.
    h.page.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(h.format->pageSize));
    toggleMask(*h.format, h.page);
    h.codePage = u16(h.page, HeaderLayout::kCodePageOffset);
    if (h.format->jet3) {
        std::uint16_t value = u16(h.page, HeaderLayout::kSortOrderJet3);
        // Jet 3 stores no key-table version, so a nonzero value gets version -1, and zero means
        // General 97.
        h.sortOrder = value == 0 ? kGeneral97 : SortOrder{value, -1};
    } else {
        std::uint16_t value = u16(h.page, HeaderLayout::kSortOrderJet4);
        // The version is the byte three past the sort value, read as signed.
        auto version = static_cast<std::int8_t>(u8(h.page, HeaderLayout::kSortOrderJet4 + 3));
        // A zero value means General from ACE 14 on, and legacy General for Jet 4 and ACE 12.
        if (value == 0) h.sortOrder = h.format->version >= Version::Ace14 ? kGeneral : kGeneralLegacy;
        else h.sortOrder = SortOrder{value, version};
        h.creationDate = f64(h.page, HeaderLayout::kCreationDateOffset);
    }
    return h;
}

Bytes maskedHeaderPage(const DatabaseHeader& h) {
    Bytes out = h.page;
    toggleMask(*h.format, out);
    return out;
}

std::string DatabaseHeader::storedPassword() const {
    Bytes pw(page.begin() + HeaderLayout::kPasswordOffset,
             page.begin() + HeaderLayout::kPasswordOffset + static_cast<std::ptrdiff_t>(format->passwordSize));
    Bytes mask = passwordMask(*this);
    for (std::size_t i = 0; i < pw.size(); ++i) pw[i] ^= mask[i];
    // After unmasking, all-zero bytes mean that no password is set.
    if (std::all_of(pw.begin(), pw.end(), [](std::uint8_t c) { return c == 0; })) return {};
    std::string text = decodeFileText(format->jet3, pw, codePage);
    auto nul = text.find('\0');
    // The field is padded with NULs to its fixed size, so the text is cut at the first one.
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

void storePassword(DatabaseHeader& h, const std::string& password) {
    // Jet 3 stores one code-page byte per character, later versions UTF-16LE at two bytes each;
    // hence the divisor in the message, which gives 20 characters for both 20 and 40 bytes.
    Bytes text = h.format->jet3 ? encodeCodePage(password, h.codePage) : utf8ToUtf16le(password);
    if (text.size() > h.format->passwordSize)
        throw Error(ErrorCode::Usage, "the database password is longer than " +
                                          std::to_string(h.format->passwordSize / (h.format->jet3 ? 1 : 2)) +
                                          " characters");
    // The zero padding overwrites every byte of any longer previous password.
    text.resize(h.format->passwordSize, 0);
    Bytes mask = passwordMask(h);
    // This writes into the unmasked page; the RC4 mask is applied only when maskedHeaderPage
    // produces the bytes for the file.
    for (std::size_t i = 0; i < text.size(); ++i) h.page[HeaderLayout::kPasswordOffset + i] = text[i] ^ mask[i];
}

void verifyDatabasePassword(const DatabaseHeader& h, const std::string& password) {
    if (h.format->isAce()) return;  // ACE protects with encryption, checked by its codec
    std::string stored = h.storedPassword();
    if (stored.empty()) return;
    if (password.empty())
        throw Error(ErrorCode::WrongPassword, "the database is protected by a password, and none was given");
    // The comparison is exact and byte for byte on the decoded text, so case matters.
    if (password != stored) throw Error(ErrorCode::WrongPassword, "the database password is wrong");
}

}  // namespace jet
