// The sorter against std::sort, in memory and over many runs, and its
// refusal of a temporary folder it cannot use.
#include "jet/check/external_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "support/jet_errors.h"

namespace {

struct Plain {
    jet::Bytes key;
    std::uint64_t number = 0;
    std::uint8_t mark = 0;
    bool operator==(const Plain&) const = default;
    bool operator<(const Plain& o) const { return std::tie(key, number) < std::tie(o.key, o.number); }
};

// Short keys of few byte values, so that keys repeat and begin one another,
// a few longer than a small sorter's whole buffer, and numbers that repeat.
std::vector<Plain> randomEntries(std::size_t count) {
    std::mt19937 random(7);
    std::vector<Plain> entries(count);
    for (Plain& e : entries) {
        const std::size_t length = random() % 100 == 0 ? 5000 : random() % 5;
        for (std::size_t i = 0; i < length; ++i) e.key.push_back(static_cast<std::uint8_t>(0x7F * (random() % 3)));
        e.number = random() % 40;
        e.mark = static_cast<std::uint8_t>((e.number + e.key.size()) % 3);  // alike in equal entries
    }
    return entries;
}

std::vector<Plain> readAll(jet::ExternalSorter& sorter) {
    std::vector<Plain> out;
    jet::ExternalSorter::Reader reader = sorter.read();
    while (const jet::SortedEntry* e = reader.next())
        out.push_back(Plain{jet::Bytes(e->key.begin(), e->key.end()), e->number, e->mark});
    return out;
}

TEST(ExternalSorter, ReadsEntriesByKeyThenNumberFromMemoryAndFromManyRuns) {
    const std::vector<Plain> entries = randomEntries(20000);
    std::vector<Plain> expected = entries;
    std::sort(expected.begin(), expected.end());
    for (const std::size_t memory : {std::size_t{16} << 20, std::size_t{4096}}) {
        jet::ExternalSorter sorter(memory);
        for (const Plain& e : entries) sorter.add(e.key, e.number, e.mark);
        EXPECT_EQ(sorter.size(), entries.size());
        EXPECT_TRUE(readAll(sorter) == expected) << memory << " bytes";
        EXPECT_TRUE(readAll(sorter) == expected) << memory << " bytes, read again";
        EXPECT_TRUE(testsupport::throwsJetError([&] { sorter.add(jet::Bytes{1}, 0); }, jet::ErrorCode::Usage));
    }
}

TEST(ExternalSorter, AFolderForItsRunsThatCannotBeMadeIsAnError) {
    const char* old = std::getenv("TMPDIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", "/nonexistent/vellamond", 1);
    jet::ExternalSorter sorter(4096);
    EXPECT_THROW(for (const Plain& e : randomEntries(2000)) sorter.add(e.key, e.number), std::system_error);
    if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
