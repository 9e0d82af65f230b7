// The XML and base64 readers of the Agile encryption descriptor, on the text
// a damaged or hostile file could carry.
#include <gtest/gtest.h>

#include <string>

#include "jet/core/error.h"
#include "jet/storage/crypto/base64.h"
#include "jet/storage/crypto/xml_elements.h"
#include "support/jet_errors.h"

namespace {

using namespace std::string_literals;
using jet::crypto::base64Decode;
using jet::crypto::readXmlElements;

// Runs the reader on text that should fail and returns the error message, so the caller can search
// it for a phrase. It records a failure if the error code is not Corrupt, and still returns the
// message. It returns "read" when nothing is thrown, and none of the expected phrases below occur
// in that word.
std::string corruptMessage(const std::string& xml) {
    try {
        readXmlElements(xml);
        return "read";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.code(), jet::ErrorCode::Corrupt) << e.what();
        return e.what();
    }
}

}  // namespace

// The s suffix keeps the two trailing zero bytes in the string, where a plain literal would end at
// the first one. The expected values show three things: entities in attribute values are resolved,
// the declaration, comment and CDATA add no elements, and a prefixed element is listed by its
// local name.
TEST(DescriptorXml, ListsElementsWithDepthAndResolvedAttributes) {
    // Access pads the record with zero bytes after the root element.
    auto els = readXmlElements(
        "<?xml version=\"1.0\"?><!-- c --><e xmlns:p=\"u\" a=\"x&amp;&#65;&lt;\">"
        "<![CDATA[<b/>]]><k><p:key v='1'/></k></e>\0\0"s);
    // The CDATA holds "<b/>" as text, so it is not counted as an element.
    ASSERT_EQ(els.size(), 3u);
    EXPECT_EQ(els[0].name, "e");
    EXPECT_EQ(els[0].attribute("a"), "x&A<");
    EXPECT_EQ(els[0].attribute("xmlns:p"), "u");
    EXPECT_EQ(els[1].name, "k");
    EXPECT_EQ(els[2].name, "key");
    EXPECT_EQ(els[2].depth, 2);
    EXPECT_EQ(els[2].attribute("v"), "1");
    // Attributes are looked up by the name as written, so the unprefixed "v" is not found under
    // the element's prefix.
    EXPECT_EQ(els[2].attribute("p:v"), std::nullopt);
}

TEST(DescriptorXml, RefusesDamagedAndHostileText) {
    std::string deep;
    // Seventeen nested opening tags, one more than the depth of 16 named in the expected message.
    for (int i = 0; i < 17; ++i) deep += "<a>";
    const struct {
        std::string xml;
        const char* says;
    } cases[] = {
        {"", "no element found"},
        {"<e><k/>", "no element found"},
        {"<e><k></e>", "mismatched tag"},
        {"<e a=1/>", "not well-formed"},
        {"<e a='1' a='2'/>", "duplicate attribute"},
        {"<e a='&x;'/>", "undefined entity"},
        {"<!DOCTYPE e [<!ENTITY x 'xx'><!ENTITY y '&x;&x;&x;&x;'>]><e a='&y;'/>", "document type"},
        {"<!DOCTYPE e SYSTEM 'file:///etc/passwd'><e/>", "document type"},
        {deep, "nest deeper than 16"},
        {"<e a='" + std::string(70'000, 'x') + "'/>", "longer than"},
    };
    for (const auto& c : cases) {
        std::string message = corruptMessage(c.xml);
        // Only the first 80 characters of the input are printed, so the 70,000-character case
        // stays readable.
        EXPECT_NE(message.find(c.says), std::string::npos) << c.xml.substr(0, 80) << ": " << message;
    }
}

TEST(DescriptorBase64, DecodesPaddedUnpaddedAndSpacedText) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QQ", "A"},
        {"QUI", "AB"},
        {" QU\r\nJD\tRA = = ", "ABCD"},
        {"AAAA", "\0\0\0"s},
    };
    for (const auto& c : cases) {
        jet::Bytes got = base64Decode(c.text);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes) << c.text;
    }
}

TEST(DescriptorBase64, RefusesWhatNoEncoderWrites) {
    // '=' inside the data and '-' at either end are what the underlying
    // decoder would let through on its own.
    for (const char* text : {"Q", "QUJDQ", "Q===", "QQ=", "====", "QQ=Q", "Q=JD", "QU*D", "QUJD----", "-QUJD", "QUJD-",
                             "QUJD\f", "QUJ\xC3\xA9"}) {
        EXPECT_TRUE(testsupport::throwsJetError([&] { base64Decode(text); }, jet::ErrorCode::Corrupt)) << text;
    }
}
