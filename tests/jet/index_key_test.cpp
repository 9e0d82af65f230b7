// Index keys of the types and cases the sample databases do not cover:
// every key must sort its values as Access orders them, ascending and
// descending, with nulls at the ends.
#include <gtest/gtest.h>

#include <limits>

#include "jet/index/index_key.h"
#include "support/jet_errors.h"

namespace {

using jet::Bytes;
using jet::DataType;
using jet::Value;

// A bare column of the given type; the sort order is set only on textual types, so numeric keys
// never depend on it.
jet::ColumnDef column(DataType type, jet::SortOrder order = jet::kGeneral) {
    jet::ColumnDef c;
    c.name = "c";
    c.rawType = static_cast<std::uint8_t>(type);
    c.declaredType = c.rawType;
    if (c.isTextual()) c.sortOrder = order;
    return c;
}

// Encodes one column's key alone into an empty buffer, ascending and in the Ace14 format unless
// told otherwise.
Bytes key(const jet::ColumnDef& c, const Value& v, bool ascending = true, jet::Version version = jet::Version::Ace14) {
    Bytes out;
    jet::appendColumnKey(out, jet::formatFor(version), c, v, ascending);
    return out;
}

// The keys of `values`, which are listed in the order the index must keep.
void expectOrdered(const jet::ColumnDef& c, const std::vector<Value>& values, bool ascending,
                   jet::Version version = jet::Version::Ace14) {
    // Bytes compares lexicographically, so requiring each neighbour's key to be strictly greater
    // proves both the order and that no two listed values share a key.
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_LT(key(c, values[i - 1], ascending, version), key(c, values[i], ascending, version))
            << jet::dataTypeName(c.rawType) << (ascending ? " ascending" : " descending") << ", value " << i;
}

// The reversed list is checked descending and its keys must still rise, so in that direction the
// larger value gets the smaller key.
void expectBothDirections(const jet::ColumnDef& c, std::vector<Value> values) {
    expectOrdered(c, values, true);
    std::reverse(values.begin(), values.end());
    expectOrdered(c, values, false);
}

// Each list crosses the sign boundary and reaches both extremes of its type, so negatives, zero
// and positives must all key in numeric order.
TEST(IndexKey, NumbersKeepTheirOrderBothWays) {
    expectBothDirections(column(DataType::Byte),
                         {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{128}, std::uint8_t{255}});
    expectBothDirections(column(DataType::Integer), {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{0},
                                                     std::int16_t{1}, std::int16_t{32767}});
    expectBothDirections(column(DataType::Long), {std::int32_t{INT32_MIN}, std::int32_t{-256}, std::int32_t{-1},
                                                  std::int32_t{0}, std::int32_t{255}, std::int32_t{INT32_MAX}});
    expectBothDirections(column(DataType::BigInt), {std::int64_t{INT64_MIN}, std::int64_t{-1}, std::int64_t{0},
                                                    std::int64_t{1} << 40, std::int64_t{INT64_MAX}});
    expectBothDirections(column(DataType::Currency),
                         {jet::Currency{-10000}, jet::Currency{-1}, jet::Currency{0}, jet::Currency{123456789}});
    const float inf = std::numeric_limits<float>::infinity();
    expectBothDirections(column(DataType::Single), {-inf, -1e10f, -1.0f, -0.25f, 0.0f, 1e-30f, 1.0f, 1e10f, inf});
    expectBothDirections(column(DataType::Double), {-1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300});
    expectBothDirections(column(DataType::DateTime),
                         {jet::DateTime{-700000.5}, jet::DateTime{-1.25}, jet::DateTime{0}, jet::DateTime{45000.75}});
}

// An unscaled decimal given by sign and two words; the test lists decimal(true, 0, 1) below
// decimal(true, 100), so the high word outweighs the low.
jet::Decimal decimal(bool negative, std::uint64_t low, std::uint64_t high = 0) {
    return jet::Decimal{negative, 0, high, low};
}

TEST(IndexKey, DecimalsFollowTheOrderOfTheirFileGeneration) {
    jet::ColumnDef c = column(DataType::Numeric);
    std::vector<Value> values = {decimal(true, 0, 1), decimal(true, 100),  decimal(true, 1),    decimal(false, 0),
                                 decimal(false, 1),   decimal(false, 100), decimal(false, 0, 1)};
    // ACE files order decimals properly both ways.
    expectOrdered(c, values, true, jet::Version::Ace12);
    // Reversing the list gives largest first, which Ace12 must still turn into rising descending
    // keys.
    expectOrdered(c, {values.rbegin(), values.rend()}, false, jet::Version::Ace12);
    // Jet 3 and Jet 4 do ascending properly, but descending puts the
    // negative numbers, largest first, before the positive ones.
    for (jet::Version v : {jet::Version::Jet3, jet::Version::Jet4}) {
        expectOrdered(c, values, true, v);
        // The Jet 3 and Jet 4 descending order expected here reads: -1, -100, the high-word
        // negative, the high-word positive, 100, 1, 0.
        expectOrdered(c,
                      {decimal(true, 1), decimal(true, 100), decimal(true, 0, 1), decimal(false, 0, 1),
                       decimal(false, 100), decimal(false, 1), decimal(false, 0)},
                      false, v);
    }
    // A key is refused for a decimal with a nonzero scale, here 5 with scale 2.
    jet::Decimal scaled = decimal(false, 5);
    scaled.scale = 2;
    EXPECT_THROW(key(c, scaled), jet::Error);
}

TEST(IndexKey, BinaryAndGuidsSortByTheirBytes) {
    // A value that starts a longer one sorts before it, as 0x00 before 0x00 0x00, and runs of 8, 9
    // and 17 equal bytes must still order by length.
    expectBothDirections(column(DataType::Binary), {Bytes{0x00}, Bytes{0x00, 0x00}, Bytes{0x00, 0x01}, Bytes(8, 0x7F),
                                                    Bytes(9, 0x7F), Bytes(17, 0x7F), Bytes{0x80}, Bytes(20, 0xFF)});
    // GUIDs sort as their text reads: the first group is stored little-endian.
    jet::Guid low, high;
    // By raw bytes low would follow high since 0xFF > 0x00; the expected order holds only if the
    // fourth byte, top of the little-endian first group, is compared first.
    low.bytes = {0xFF, 0x00, 0x00, 0x01};
    high.bytes = {0x00, 0x00, 0x00, 0x02};
    expectBothDirections(column(DataType::Guid), {low, high});
}

// The last moment of day 0 must sort below the start of any later day, so the day outweighs the
// time fields.
TEST(IndexKey, ExtendedDatesSortByDayThenTime) {
    expectBothDirections(column(DataType::ExtDateTime),
                         {jet::ExtDateTime{0, 0, 0}, jet::ExtDateTime{0, 0, 1}, jet::ExtDateTime{0, 86399, 9999999},
                          jet::ExtDateTime{738000, 3600, 0}, jet::ExtDateTime{3652058, 0, 0}});
}

TEST(IndexKey, NullsSortFirstAscendingAndLastDescending) {
    // For each type the null key is one byte, below the smallest real value ascending and above it
    // descending.
    for (DataType t : {DataType::Long, DataType::Text, DataType::Binary, DataType::Double}) {
        jet::ColumnDef c = column(t);
        Value smallest = t == DataType::Long     ? Value(std::int32_t{INT32_MIN})
                         : t == DataType::Text   ? Value(std::string())
                         : t == DataType::Binary ? Value(Bytes{})
                                                 : Value(-std::numeric_limits<double>::infinity());
        EXPECT_LT(key(c, Value()), key(c, smallest, true));
        EXPECT_GT(key(c, Value(), false), key(c, smallest, false));
        EXPECT_EQ(key(c, Value()).size(), 1u);
    }
}

// A missing Yes/No value is keyed as No, and ascending puts Yes before No.
TEST(IndexKey, YesNoIsNeverNullAndYesComesFirst) {
    jet::ColumnDef c = column(DataType::Boolean);
    expectBothDirections(c, {true, false});
    EXPECT_EQ(key(c, Value()), key(c, false));
}

TEST(IndexKey, TextFoldsCaseAndSortsAlphabeticallyInEveryGeneralOrder) {
    for (jet::SortOrder order : {jet::kGeneral97, jet::kGeneralLegacy, jet::kGeneral}) {
        SCOPED_TRACE(jet::sortOrderName(order));
        jet::ColumnDef c = column(DataType::Text, order);
        // é must fall between e and f, beside its base letter.
        expectBothDirections(c, {"", "a", "ab", "abc", "abd", "b", "e", "\xC3\xA9", "f", "zz"});
        // Case and trailing spaces do not enter the key, and a Memo column keys like Text under
        // the same sort order.
        EXPECT_EQ(key(c, "Abc"), key(c, "aBC"));
        EXPECT_EQ(key(c, "abc   "), key(c, "abc"));
        // Only the first 255 characters count.
        EXPECT_EQ(key(c, std::string(255, 'x') + "a"), key(c, std::string(255, 'x') + "b"));
        EXPECT_EQ(key(column(DataType::Memo, order), "Memo text"), key(c, "Memo text"));
    }
}

TEST(IndexKey, TextKeysMatchWhatAccessWrote) {
    jet::ColumnDef general97 = column(DataType::Text, jet::kGeneral97);
    // Encodes under the Access 97 general order in the Jet 3 format, the generation whose written
    // keys these bytes are compared with.
    auto jet3 = [&](const std::string& text) { return key(general97, text, true, jet::Version::Jet3); };
    // Each significant letter before an accented one leaves a place among
    // the accent codes, and ß takes two, as "ss" would.
    EXPECT_EQ(jet3("Plutzer Lebensmittelgro\xC3\x9Fm\xC3\xA4rkte AG"),
              (Bytes{0x7F, 0x73, 0x6D, 0x78, 0x77, 0x7E, 0x66, 0x75, 0x11, 0x6D, 0x66, 0x61, 0x66, 0x70,
                     0x76, 0x6F, 0x6A, 0x77, 0x77, 0x66, 0x6D, 0x68, 0x75, 0x72, 0x76, 0x76, 0x6F, 0x60,
                     0x75, 0x6C, 0x77, 0x66, 0x11, 0x60, 0x68, 0x02, 0x22, 0x22, 0x22, 0x22, 0x22, 0x60}));
    // So do the other letters coded as two, such as æ ("ae") and Œ ("OE").
    EXPECT_EQ(jet3("C\xC3\xA6sar \xC3\xA0"), jet3("Caesar \xC3\xA0"));
    EXPECT_EQ(jet3("\xC5\x92uvre \xC3\xA0"), jet3("OEuvre \xC3\xA0"));
    // U+0000 is coded like the other control characters, not dropped.
    EXPECT_EQ(jet3(std::string("Lock\0", 5)), (Bytes{0x7F, 0x6D, 0x72, 0x62, 0x6C, 0x10, 0x00}));
    // In each general order a trailing U+0000 must change the key, so a NUL is never trimmed as a
    // trailing space is.
    for (jet::SortOrder order : {jet::kGeneral97, jet::kGeneralLegacy, jet::kGeneral})
        EXPECT_NE(key(column(DataType::Text, order), "Lock"),
                  key(column(DataType::Text, order), std::string("Lock\0", 5)))
            << jet::sortOrderName(order);
}

TEST(IndexKey, CharactersOutsideTheBasicPlaneHaveKeys) {
    // Only the two newer general orders are checked for characters beyond U+FFFF.
    for (jet::SortOrder order : {jet::kGeneralLegacy, jet::kGeneral}) {
        jet::ColumnDef c = column(DataType::Text, order);
        // U+1F600 and U+1F601, each a surrogate pair.
        expectBothDirections(c, {"a", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x81"});
    }
}

TEST(IndexKey, UnknownSortOrdersAreRefusedByName) {
    jet::TableDef t;
    t.columns.push_back(column(DataType::Long));
    // Locale 1031 is not a sort order the engine knows, so an index on this column cannot be keyed
    // while one on the Long column of the same table can.
    t.columns.push_back(column(DataType::Text, jet::SortOrder{1031, 1}));
    jet::RealIndex byText;
    byText.columns = {{1, true}};
    jet::RealIndex byLong;
    byLong.columns = {{0, true}};
    EXPECT_TRUE(jet::canEncodeKeys(t, byLong));
    ASSERT_FALSE(jet::canEncodeKeys(t, byText));
    // The refusal names the locale both in keyProblem's text and in the Unsupported error thrown
    // by encodeKey.
    EXPECT_NE(jet::keyProblem(t, byText)->find("locale 1031"), std::string::npos);
    const std::vector<Value> row{std::int32_t{1}, "x"};
    ASSERT_TRUE(
        testsupport::throwsJetError([&] { jet::encodeKey(jet::formatFor(jet::Version::Ace14), t, byText, row); },
                                    jet::ErrorCode::Unsupported, {"locale 1031"}));
    // An index on an OLE column cannot be keyed either.
    t.columns.push_back(column(DataType::OLE));
    jet::RealIndex byOle;
    byOle.columns = {{2, true}};
    EXPECT_FALSE(jet::canEncodeKeys(t, byOle));
}

TEST(IndexKey, MultiColumnKeysJoinTheirColumnsAndNullRowsMayBeLeftOut) {
    jet::TableDef t;
    t.columns = {column(DataType::Text), column(DataType::Long), column(DataType::Boolean)};
    jet::RealIndex index;
    index.columns = {{0, true}, {1, false}};
    const jet::Format& f = jet::formatFor(jet::Version::Ace14);
    std::vector<Value> row = {"name", std::int32_t{7}, true};
    // The whole key is the column keys concatenated in index order, each in its own direction:
    // Name ascending, then N descending.
    Bytes whole = jet::encodeKey(f, t, index, row);
    Bytes first = key(t.columns[0], "name");
    Bytes second = key(t.columns[1], std::int32_t{7}, false);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(whole, first);

    // Column 2 is not in the index, so nulls counts as a null key although its Yes/No value is
    // present; partial has N set.
    std::vector<Value> nulls = {Value(), Value(), false};
    std::vector<Value> partial = {Value(), std::int32_t{1}, false};
    EXPECT_TRUE(jet::isNullKey(t, index, nulls));
    EXPECT_FALSE(jet::isNullKey(t, index, partial));
    EXPECT_TRUE(jet::rowHasEntry(t, index, nulls));
    // With kIgnoreNulls only rows whose indexed columns are all null lose their entry; one
    // non-null column keeps it.
    index.flags = jet::index_flags::kIgnoreNulls;
    EXPECT_FALSE(jet::rowHasEntry(t, index, nulls));
    EXPECT_TRUE(jet::rowHasEntry(t, index, partial));
    // A Yes/No column always has a value, so its index never skips a row.
    jet::RealIndex byFlag;
    byFlag.columns = {{2, true}};
    byFlag.flags = jet::index_flags::kIgnoreNulls;
    EXPECT_TRUE(jet::rowHasEntry(t, byFlag, nulls));

    // A text value in the Long column makes encodeKey throw rather than convert it.
    row[1] = std::string("7");
    EXPECT_THROW(jet::encodeKey(f, t, index, row), jet::Error);
}

}  // namespace
