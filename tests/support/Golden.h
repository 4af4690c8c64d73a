#pragma once
// Golden images: a rendered frame compared with a PNG stored under tests/goldens/, pixel by pixel.
// A pixel differs when one of its channels is further from the stored one than the tolerance; the
// frame matches while the share of differing pixels stays within the allowed share.
//
// With ARDENVALE_UPDATE_GOLDENS=1 in the environment the comparison writes the frame as the new
// golden instead (and passes), for a change of the picture that is meant. A failed comparison
// leaves the frame and a difference image (differing pixels red over a dimmed copy of the golden)
// beside the test's output: `<name>.actual.png` and `<name>.diff.png` in the directory named by
// ARDENVALE_GOLDEN_OUT, else the system's temporary directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace testing_support {

struct GoldenTolerance {
    int channel = 8;            // per channel, 0-255
    double differingShare = 0;  // of all pixels, 0-1
};

/// `pixels` as GpuDevice::ReadPixels gives them: `width` x `height`, bottom row first.
::testing::AssertionResult MatchesGolden(const std::string& name, int width, int height,
                                         const std::vector<kestrel::Color32>& pixels,
                                         GoldenTolerance tolerance);

}  // namespace testing_support
