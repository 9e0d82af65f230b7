// The index page codec against every index page Access wrote in the sample
// databases, and the prefix sharing of full pages.
#include <gtest/gtest.h>

#include "index_support.h"
#include "jet/index/index_page.h"
#include "jet/storage/pager.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

using L = jet::IndexPageLayout;

std::size_t prefixLength(const jet::Format& f, jet::ByteSpan page) {
    return L::prefixLengthSize(f) == 1 ? jet::u8(page, f.indexPrefixLengthOffset)
                                       : jet::u16(page, f.indexPrefixLengthOffset);
}

// Access pages that share no prefix come back byte for byte, up to the end
// of their entries; the rest of a page is left over from earlier content.
TEST(IndexPage, SamplePagesEncodeAsAccessWroteThem) {
    REQUIRE_FIXTURES();
    int identical = 0, compressed = 0;
    for (const indextest::SampleFile& file : indextest::sampleFiles()) {
        SCOPED_TRACE(file.relative);
        jet::Pager pager(testsupport::fixture(file.relative), file.password, jet::Pager::Mode::ReadOnly);
        const jet::Format& f = pager.format();
        for (std::uint32_t n = 1; n < pager.pageCount(); ++n) {
            jet::PageRef page = pager.read(n);
            if (!jet::isIndexPage(*page)) continue;
            SCOPED_TRACE("page " + std::to_string(n));
            jet::IndexPage decoded = jet::decodeIndexPage(f, *page);
            jet::Bytes encoded = jet::encodeIndexPage(f, decoded);
            jet::IndexPage again = jet::decodeIndexPage(f, encoded);
            EXPECT_EQ(again.entries, decoded.entries);
            EXPECT_EQ(again.leaf, decoded.leaf);
            EXPECT_EQ(again.prevPage, decoded.prevPage);
            EXPECT_EQ(again.nextPage, decoded.nextPage);
            EXPECT_EQ(again.tailPage, decoded.tailPage);
            EXPECT_EQ(again.tdefPage, decoded.tdefPage);
            if (prefixLength(f, *page) != 0) {
                ++compressed;
                continue;
            }
            std::size_t used = f.pageSize - jet::u16(*page, L::kFreeSpaceOffset);
            EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(used), page->begin()))
                << "the page differs from what Access wrote";
            ++identical;
        }
    }
    EXPECT_GT(identical, 1000);
    EXPECT_GT(compressed, 10);
}

jet::IndexEntry leafEntry(std::uint32_t value, std::uint32_t page, std::uint8_t row) {
    jet::Bytes key = {0x7F, 0x80, 0x00, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return jet::IndexEntry{key, jet::RowId{page, row}, 0};
}

TEST(IndexPage, FullPagesShareTheirCommonPrefix) {
    for (jet::Version v : {jet::Version::Jet3, jet::Version::Jet4}) {
        const jet::Format& f = jet::formatFor(v);
        jet::IndexPage p;
        p.tdefPage = 2;
        // Nine bytes an entry uncompressed, six with the three shared bytes.
        std::size_t fitting = L::capacity(f) / 9;
        for (std::uint32_t i = 0; i < fitting; ++i) p.entries.push_back(leafEntry(i, 0x123456, i % 200));
        jet::Bytes page = jet::encodeIndexPage(f, p);
        EXPECT_EQ(prefixLength(f, page), 0u);

        while (jet::fitsOnPage(f, p))
            p.entries.push_back(leafEntry(static_cast<std::uint32_t>(p.entries.size()), 7, 1));
        p.entries.pop_back();
        EXPECT_GT(p.entries.size(), L::capacity(f) / 7);
        page = jet::encodeIndexPage(f, p);
        EXPECT_EQ(prefixLength(f, page), 3u);
        EXPECT_EQ(jet::decodeIndexPage(f, page).entries, p.entries);
        // The free-space field counts what is left after the last entry.
        std::size_t used = 9 + (p.entries.size() - 1) * 6;
        EXPECT_EQ(jet::u16(page, L::kFreeSpaceOffset), L::capacity(f) - used);

        p.entries.push_back(leafEntry(static_cast<std::uint32_t>(p.entries.size()), 7, 1));
        EXPECT_FALSE(jet::fitsOnPage(f, p));
        EXPECT_THROW(jet::encodeIndexPage(f, p), jet::Error);

        // A run of the entries fits as it would on a page of its own.
        jet::PackedIndexPage packed;
        for (const jet::IndexEntry& e : p.entries) packed.insert(packed.size(), e.key, e.row);
        const std::size_t n = p.entries.size();
        for (auto [from, to] : {std::pair<std::size_t, std::size_t>{0, n}, {1, n}, {0, n - 1}, {0, n / 2}, {3, 4}}) {
            jet::IndexPage part;
            part.entries.assign(p.entries.begin() + static_cast<std::ptrdiff_t>(from),
                                p.entries.begin() + static_cast<std::ptrdiff_t>(to));
            EXPECT_EQ(jet::rangeFitsOnPage(f, packed, from, to), jet::fitsOnPage(f, part)) << from << ".." << to;
        }
    }
}

TEST(IndexPage, DamagedPagesAreReportedAsCorrupt) {
    const jet::Format& f = jet::formatFor(jet::Version::Jet4);
    jet::IndexPage p;
    p.entries = {leafEntry(1, 10, 1), leafEntry(2, 10, 2)};
    jet::Bytes good = jet::encodeIndexPage(f, p);

    jet::Bytes shortEntry = good;
    // An entry mark two bytes after the start leaves an entry without room
    // for its row pointer.
    shortEntry[f.indexEntryMaskOffset] |= 0x04;
    jet::Bytes longPrefix = good;
    jet::put16(longPrefix, f.indexPrefixLengthOffset, 200);
    jet::Bytes notIndex = good;
    notIndex[0] = jet::kPageData;
    for (const jet::Bytes& bad : {shortEntry, longPrefix, notIndex}) {
        EXPECT_TRUE(testsupport::throwsJetError([&] { jet::decodeIndexPage(f, bad); }, jet::ErrorCode::Corrupt));
    }
}

}  // namespace
