// The fuzz targets' entry functions on a fixed set of inputs, so that the
// normal suite catches a regression without clang's fuzzer runtime.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <typeinfo>

#include "fuzz/decoder_input.h"
#include "fuzz/targets.h"
#include "support/fixtures.h"

namespace {

using Entry = void (*)(const std::uint8_t*, std::size_t);

// The kinds of change a fuzzer tries first: stray bytes, boundary numbers
// where lengths and pointers live, and a cut.
jet::Bytes mutate(jet::Bytes input, std::size_t keep, std::mt19937_64& rng) {
    if (input.size() <= keep) return input;
    auto pick = [&] { return keep + static_cast<std::size_t>(rng() % (input.size() - keep)); };
    switch (rng() % 3) {
        case 0:
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i)
                input[pick()] = static_cast<std::uint8_t>(rng());
            break;
        case 1: {
            static const std::uint32_t kBoundaries[] = {0,      1,      0x7F,    0x80,       0xFF,      0x100,
                                                        0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
            std::uint32_t v = kBoundaries[rng() % std::size(kBoundaries)];
            std::size_t at = pick();
            for (std::size_t i = 0; i < 4 && at + i < input.size(); ++i)
                input[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        default: input.resize(pick()); break;
    }
    return input;
}

void runAll(Entry entry, const std::vector<jet::Bytes>& inputs, const std::string& what) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        try {
            entry(inputs[i].data(), inputs[i].size());
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << " input " << i << " threw " << typeid(e).name() << ": " << e.what();
        }
    }
}

// `keep(seed)` is the length of the seed's header, which stays as it is.
template <typename Keep>
std::vector<jet::Bytes> withMutations(const std::vector<jet::Bytes>& seeds, Keep keep, int perSeed) {
    std::mt19937_64 rng(20240611);
    std::vector<jet::Bytes> out = seeds;
    for (const jet::Bytes& s : seeds)
        for (int k = 0; k < perSeed; ++k) out.push_back(mutate(s, keep(s), rng));
    return out;
}

}  // namespace

TEST(FuzzSmoke, DecoderSeedsCoverEveryKindAndSurviveMutation) {
    REQUIRE_FIXTURES();
    std::vector<jet::Bytes> seeds = fuzzing::decoderSeeds(testsupport::fixturesDir());
    std::set<std::uint8_t> kinds;
    for (const jet::Bytes& s : seeds) kinds.insert(s.at(1));
    EXPECT_EQ(kinds.size(), fuzzing::kDecoderKinds);
    runAll(fuzzing::decodersOneInput,
           withMutations(
               seeds, [](const jet::Bytes&) { return 2; }, 6),
           "decoders");
}

TEST(FuzzSmoke, WholeFileSeedsSurviveMutation) {
    REQUIRE_FIXTURES();
    std::vector<jet::Bytes> seeds = fuzzing::wholeFileSeeds(testsupport::fixturesDir());
    EXPECT_FALSE(seeds.empty());
    runAll(fuzzing::wholeFileOneInput,
           withMutations(
               seeds, [](const jet::Bytes&) { return 1; }, 2),
           "whole file");
}

TEST(FuzzSmoke, AppendSeedsSurviveMutation) {
    REQUIRE_FIXTURES();
    std::vector<jet::Bytes> seeds = fuzzing::appendSeeds(testsupport::fixturesDir());
    EXPECT_FALSE(seeds.empty());
    // Password and recipe stay; the file is damaged.
    auto header = [](const jet::Bytes& s) { return std::size_t{2} + s[0] + s[1 + s[0]]; };
    runAll(fuzzing::appendOneInput, withMutations(seeds, header, 2), "append");
}

TEST(FuzzSmoke, DataReaderSeedsSurviveMutation) {
    // The first byte, which chooses the format, stays.
    runAll(fuzzing::dataReadersOneInput,
           withMutations(
               fuzzing::dataReaderSeeds(), [](const jet::Bytes&) { return 1; }, 200),
           "data readers");
}
