#include "support/Golden.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

using kestrel::Color32;
using testing_support::GoldenTolerance;
using testing_support::MatchesGolden;

namespace {

// The stored golden "support/checker": 8 x 8, squares of 2 x 2 pixels, black and white, with the
// bottom-left pixel red (so that a frame upside down does not match).
std::vector<Color32> Checker() {
    std::vector<Color32> p(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = ((x / 2 + y / 2) % 2) ? 255 : 0;
            p[static_cast<size_t>(y * 8 + x)] = {v, v, v, 255};
        }
    p[0] = {255, 0, 0, 255};
    return p;
}

TEST(GoldenTest, ComparesWithinTheToleranceAndNamesWhatDiffers) {
    auto frame = Checker();
    EXPECT_TRUE(MatchesGolden("support/checker", 8, 8, frame, {}));

    frame[2] = {250, 250, 250, 255};  // a white pixel 5 off: within a channel tolerance of 8
    EXPECT_TRUE(MatchesGolden("support/checker", 8, 8, frame, {.channel = 8}));

    frame[2] = {200, 200, 200, 255};
    const auto strict = MatchesGolden("support/checker", 8, 8, frame, {.channel = 8});
    ASSERT_FALSE(strict);
    EXPECT_NE(std::string(strict.message()).find("1 of 64 pixels"), std::string::npos) << strict.message();
    EXPECT_TRUE(MatchesGolden("support/checker", 8, 8, frame, {.channel = 8, .differingShare = 1.0 / 64}));

    // Upside down: the red corner and every row move.
    auto flipped = Checker();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            std::swap(flipped[static_cast<size_t>(y * 8 + x)], flipped[static_cast<size_t>((7 - y) * 8 + x)]);
    EXPECT_FALSE(MatchesGolden("support/checker", 8, 8, flipped, {.channel = 8, .differingShare = 0.01}));
}

TEST(GoldenTest, AMissingGoldenOrAnotherSizeFails) {
    const auto missing = MatchesGolden("support/no-such-golden", 8, 8, Checker(), {});
    ASSERT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("ARDENVALE_UPDATE_GOLDENS=1"), std::string::npos);

    EXPECT_FALSE(MatchesGolden("support/checker", 4, 16, Checker(), {}));
    EXPECT_FALSE(MatchesGolden("support/checker", 8, 8, std::vector<Color32>(10), {}));
}

}  // namespace
