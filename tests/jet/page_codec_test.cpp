/*
 * Checks how a page codec is chosen from the encryption record on a database's header page and how
 * it behaves. Encrypted fixtures must open with their passwords and name their scheme, plain files
 * must get no codec, and wrong passwords are refused. Decoding and then encoding each page must
 * give back the stored bytes. The damage tests edit a parsed header page in memory, either the
 * 16-bit record length at kCryptInfoOffset or the record bytes that follow it, and then call
 * makePageCodec through codecError. Damaged records must give Corrupt and unknown schemes
 * Unsupported, instead of being followed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "jet/storage/header.h"
#include "jet/storage/page_codec.h"
#include "jet/storage/pager.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

// One encrypted fixture: its path, the password that opens it, and the exact text codecName() must
// report for it.
struct Encrypted {
    const char* file;
    const char* password;
    const char* scheme;
};

const Encrypted kOffice[] = {
    {"crypt/db2007-oldenc.accdb", "Test123", "Office RC4 CryptoAPI 40-bit"},
    {"crypt/db-nonstandard.accdb", "password", "Office AES-256 CryptoAPI"},
    {"crypt/db2007-enc.accdb", "Test123", "Agile AES-128 SHA-1"},
    {"crypt/db2013-enc.accdb", "1234", "Agile AES-256 SHA-512"},
};

// These fixtures are opened with an empty password; the tests expect both to report the scheme
// "Jet RC4".
const Encrypted kJetEncoded[] = {
    {"crypt/db97-enc.mdb", "", "Jet RC4"},
    {"crypt/db-enc.mdb", "", "Jet RC4"},
};

// The record bytes start just past the 16-bit length stored at kCryptInfoOffset. recordText,
// edited and the version edits all index from here.
constexpr std::size_t kRecord = jet::HeaderLayout::kCryptInfoOffset + 2;

using testsupport::readFile;
using testsupport::writeFile;

// The code of the jet::Error thrown while choosing the codec, or nullopt when
// a codec was made.
std::optional<jet::ErrorCode> codecError(const jet::DatabaseHeader& h, const std::string& password) {
    // Any exception other than jet::Error is not caught here, so it escapes and fails the calling
    // test.
    try {
        jet::makePageCodec(*h.format, h.page, password);
        return std::nullopt;
    } catch (const jet::Error& e) {
        return e.code();
    }
}

std::string recordText(const jet::DatabaseHeader& h) {
    // The length comes from the header and is not checked against the page size, so callers pass
    // only headers whose length still fits the page. A test that edits the record must also
    // rewrite this length, as edited does.
    std::size_t length = jet::u16(h.page, jet::HeaderLayout::kCryptInfoOffset);
    return std::string(h.page.begin() + kRecord, h.page.begin() + static_cast<std::ptrdiff_t>(kRecord + length));
}

}  // namespace

// The first byte of decoded page 2 must equal kPageTableDef. This shows the pages really decode,
// beyond the password being accepted.
TEST(PageCodec, EncryptedFixturesOpenWithTheirPasswords) {
    REQUIRE_FIXTURES();
    std::vector<Encrypted> all(std::begin(kJetEncoded), std::end(kJetEncoded));
    all.insert(all.end(), std::begin(kOffice), std::end(kOffice));
    for (const auto& f : all) {
        SCOPED_TRACE(f.file);
        jet::Pager pager(testsupport::fixture(f.file), f.password, jet::Pager::Mode::ReadOnly);
        EXPECT_EQ(pager.codecName(), f.scheme);
        EXPECT_EQ(pager.read(2)->at(0), jet::kPageTableDef);
    }
}

// Whatever password is passed, makePageCodec must return nullptr for these unencrypted files.
TEST(PageCodec, PlainFilesHaveNoCodec) {
    REQUIRE_FIXTURES();
    for (const char* file :
         {"jet/V1997/testV1997.mdb", "jet/templates/empty2003.mdb", "jet/templates/empty2019.accdb"}) {
        SCOPED_TRACE(file);
        jet::DatabaseHeader h = jet::parseHeader(readFile(testsupport::fixture(file)));
        EXPECT_EQ(jet::makePageCodec(*h.format, h.page, "anything"), nullptr);
    }
}

TEST(PageCodec, OfficeEncryptionRejectsWrongAndMissingPasswords) {
    REQUIRE_FIXTURES();
    for (const auto& f : kOffice) {
        // A trailing space added to the right password must also fail, so passwords are compared
        // as given and not trimmed. An empty password gets its own message.
        for (const std::string& password : std::vector<std::string>{"wrong", "", std::string(f.password) + " "}) {
            SCOPED_TRACE(std::string(f.file) + " with \"" + password + "\"");
            EXPECT_TRUE(testsupport::throwsJetError(
                [&] { jet::Pager(testsupport::fixture(f.file), password, jet::Pager::Mode::ReadOnly); },
                jet::ErrorCode::WrongPassword, {password.empty() ? "none was given" : "password is wrong"}));
        }
    }
}

// The loop starts at page 1 and counts whole pages only, so a partial tail is ignored. The
// ASSERT_NE makes sure decode changed each page, so a codec that leaves pages as stored cannot
// pass by round-tripping them unchanged.
TEST(PageCodec, EncodeInvertsDecodeOnEveryPage) {
    REQUIRE_FIXTURES();
    std::vector<Encrypted> all(std::begin(kJetEncoded), std::end(kJetEncoded));
    all.insert(all.end(), std::begin(kOffice), std::end(kOffice));
    for (const auto& f : all) {
        SCOPED_TRACE(f.file);
        jet::Bytes file = readFile(testsupport::fixture(f.file));
        jet::DatabaseHeader h = jet::parseHeader(file);
        auto codec = jet::makePageCodec(*h.format, h.page, f.password);
        ASSERT_NE(codec, nullptr);
        std::size_t size = h.format->pageSize;
        for (std::uint32_t n = 1; n < file.size() / size; ++n) {
            jet::ByteSpan stored(file.data() + n * size, size);
            jet::Bytes page(stored.begin(), stored.end());
            codec->decode(n, page);
            ASSERT_NE(page, jet::Bytes(stored.begin(), stored.end())) << "page " << n << " left as stored";
            codec->encode(n, page);
            ASSERT_EQ(page, jet::Bytes(stored.begin(), stored.end())) << "page " << n;
        }
    }
}

// The first case damages a copy on disk and opens it through the Pager; a length of 0xFFFF reaches
// past the header page and must be Corrupt.
TEST(PageCodec, DamagedEncryptionRecordIsReportedNotFollowed) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("crypt/db2007-oldenc.accdb"));
    jet::Bytes file = readFile(path);
    // A record length reaching past the header page.
    file[jet::HeaderLayout::kCryptInfoOffset] = 0xFF;
    file[jet::HeaderLayout::kCryptInfoOffset + 1] = 0xFF;
    writeFile(path, file);
    EXPECT_TRUE(testsupport::throwsJetError([&] { jet::Pager(path, "Test123", jet::Pager::Mode::ReadOnly); },
                                            jet::ErrorCode::Corrupt));

    // Every shortened binary record; a cut one must never read the bytes
    // that follow it on the page.
    for (const char* name : {"crypt/db2007-oldenc.accdb", "crypt/db-nonstandard.accdb"}) {
        SCOPED_TRACE(name);
        jet::DatabaseHeader h = jet::parseHeader(readFile(testsupport::fixture(name)));
        std::uint16_t full = jet::u16(h.page, jet::HeaderLayout::kCryptInfoOffset);
        // Each length from 0 to one byte short of the full record is tried with the password "x".
        // The expected code is Corrupt, not WrongPassword, so the cut must be found before the
        // password is tried.
        for (std::uint16_t len = 0; len < full; ++len) {
            jet::put16(h.page, jet::HeaderLayout::kCryptInfoOffset, len);
            EXPECT_EQ(codecError(h, "x"), jet::ErrorCode::Corrupt) << "length " << len;
        }
    }
}

// The Agile record is text whose elements and attributes the edits below change, so it can be cut
// and edited as a string.
TEST(PageCodec, DamagedAgileDescriptorIsCorrupt) {
    REQUIRE_FIXTURES();
    jet::DatabaseHeader original = jet::parseHeader(readFile(testsupport::fixture("crypt/db2007-enc.accdb")));
    std::string xml = recordText(original);
    std::uint16_t full = static_cast<std::uint16_t>(xml.size());

    // Lengths range from an empty record, through two short cuts and half, to one byte short of
    // whole. Each is set on a fresh copy of the original header.
    for (std::uint16_t len : {0, 6, 9, static_cast<int>(full / 2), full - 20, full - 1}) {
        jet::DatabaseHeader h = original;
        jet::put16(h.page, jet::HeaderLayout::kCryptInfoOffset, len);
        EXPECT_EQ(codecError(h, "Test123"), jet::ErrorCode::Corrupt) << "length " << len;
    }

    // Writes the edited text over the record and sets its new length. When the edit shortens the
    // text, the old bytes past the new end stay on the page but fall outside the length. Each edit
    // below must be Corrupt: a character that is not base64 in the encrypted key, a spin count of
    // 4000000000 or -1, a missing salt, and a closing tag that does not match.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = xml;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        jet::DatabaseHeader h = original;
        std::copy(text.begin(), text.end(), h.page.begin() + kRecord);
        jet::put16(h.page, jet::HeaderLayout::kCryptInfoOffset, static_cast<std::uint16_t>(text.size()));
        return h;
    };
    EXPECT_EQ(codecError(edited("encryptedKeyValue=\"o0cj", "encryptedKeyValue=\"o*cj"), "Test123"),
              jet::ErrorCode::Corrupt);
    EXPECT_EQ(codecError(edited("spinCount=\"100000\"", "spinCount=\"4000000000\""), "Test123"),
              jet::ErrorCode::Corrupt);
    EXPECT_EQ(codecError(edited("spinCount=\"100000\"", "spinCount=\"-1\""), "Test123"), jet::ErrorCode::Corrupt);
    EXPECT_EQ(codecError(edited(" saltValue=\"x8auqBWNRtGDHQwze+aBVg==\"", ""), "Test123"), jet::ErrorCode::Corrupt);
    EXPECT_EQ(codecError(edited("</keyEncryptors>", "</keyEncryptor>"), "Test123"), jet::ErrorCode::Corrupt);

    // The 32-bit word right after the two 16-bit version fields at kRecord and kRecord+2 is
    // overwritten, and this alone must make the record Corrupt.
    jet::DatabaseHeader reserved = original;
    jet::put32(reserved.page, kRecord + 4, 0x41);
    EXPECT_EQ(codecError(reserved, "Test123"), jet::ErrorCode::Corrupt);
}

// Major and minor versions are both set to 1, 3 and then 9 on the RC4 record, and each pair must
// be Unsupported rather than Corrupt.
TEST(PageCodec, UnknownSchemesAreUnsupported) {
    REQUIRE_FIXTURES();
    jet::DatabaseHeader rc4 = jet::parseHeader(readFile(testsupport::fixture("crypt/db2007-oldenc.accdb")));
    for (std::uint16_t major : {1, 3, 9}) {
        jet::DatabaseHeader h = rc4;
        jet::put16(h.page, kRecord, major);
        jet::put16(h.page, kRecord + 2, major == 9 ? 9 : major);
        EXPECT_EQ(codecError(h, "Test123"), jet::ErrorCode::Unsupported) << "version " << major;
    }

    jet::DatabaseHeader agile = jet::parseHeader(readFile(testsupport::fixture("crypt/db2007-enc.accdb")));
    std::string xml = recordText(agile);
    // The match includes the hash and the start of the salt, so it picks one element's chaining
    // mode. The replacement has the same length, so it is written in place and the stored length
    // stays correct.
    auto at = xml.find("ChainingModeCBC\" hashAlgorithm=\"SHA1\" saltValue=\"x8");
    ASSERT_NE(at, std::string::npos);
    std::string cfb = "ChainingModeCFB";
    std::copy(cfb.begin(), cfb.end(), agile.page.begin() + static_cast<std::ptrdiff_t>(kRecord + at));
    EXPECT_EQ(codecError(agile, "Test123"), jet::ErrorCode::Unsupported);
}
