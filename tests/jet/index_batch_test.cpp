// The entries of a group waiting for their trees: found by key at once for a
// unique index, taken back with their row, and handed out in index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "jet/index/index_batch.h"
#include "jet/index/index_page.h"

namespace {

jet::Bytes key(const std::string& s) { return jet::Bytes(s.begin(), s.end()); }

std::vector<jet::IndexEntry> drained(jet::IndexBatch& batch) {
    std::vector<jet::IndexEntry> out;
    batch.drain([&](std::span<const jet::NewIndexEntry> all) {
        for (const jet::NewIndexEntry& e : all) out.push_back({jet::Bytes(e.key.begin(), e.key.end()), e.row, 0});
    });
    return out;
}

TEST(IndexBatch, AUniqueBatchFindsEveryKeyItHoldsUntilItsRowIsTakenBack) {
    jet::IndexBatch batch(true);
    for (std::uint32_t n = 0; n < 5000; ++n) batch.add(key("k" + std::to_string(n)), jet::RowId{n + 10, 1});
    const std::size_t mark = batch.mark();
    batch.add(key("late"), jet::RowId{9000, 1});
    for (std::uint32_t n = 0; n < 5000; n += 7) EXPECT_TRUE(batch.containsKey(key("k" + std::to_string(n))));
    EXPECT_TRUE(batch.containsKey(key("late")));
    EXPECT_FALSE(batch.containsKey(key("k5000")));
    EXPECT_FALSE(batch.containsKey(key("k")));
    batch.truncate(mark);
    EXPECT_FALSE(batch.containsKey(key("late")));
    EXPECT_TRUE(batch.containsKey(key("k4999")));
    EXPECT_EQ(drained(batch).size(), 5000u);
    EXPECT_TRUE(batch.empty());
    EXPECT_FALSE(batch.containsKey(key("k1")));
}

// Keys that share their first eight bytes or start one another, and equal
// keys of several rows, come out as the index orders them.
TEST(IndexBatch, EntriesComeOutInIndexOrder) {
    std::mt19937 random(7);
    std::vector<jet::IndexEntry> given;
    const std::vector<std::string> stems = {"", "a", "abcdefgh", "abcdefghi", "abcdefgh\xff", "\x80", "zz"};
    for (std::uint32_t n = 0; n < 400; ++n) {
        std::string k = stems[random() % stems.size()];
        if (random() % 2) k += static_cast<char>(random() % 256);
        given.push_back(
            {key(k), jet::RowId{static_cast<std::uint32_t>(random() % 50), static_cast<std::uint8_t>(n % 200)}, 0});
    }
    std::sort(given.begin(), given.end());
    given.erase(std::unique(given.begin(), given.end()), given.end());
    std::vector<jet::IndexEntry> shuffled = given;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    jet::IndexBatch batch(false);
    for (const jet::IndexEntry& e : shuffled) batch.add(e.key, e.row);
    EXPECT_TRUE(batch.containsKey(given.back().key));
    EXPECT_EQ(drained(batch), given);
}

}  // namespace
