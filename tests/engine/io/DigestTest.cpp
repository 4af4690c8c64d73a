/*
 * MD5 digests are computed in one call and through a stream fed in pieces, and both must match the
 * same references. One stream serves all cases, so leftovers from an earlier digest would spoil
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/io/Digest.h"

using namespace kestrel;

namespace {

// Reference digests from RFC 1321.
TEST(DigestTest, Md5MatchesTheReferenceWhetherFedAtOnceOrInPieces) {
    const struct {
        std::string text;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    Md5Stream stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Md5Hex(c.text), c.md5);
        // Pieces of 7 bytes do not divide MD5's 64-byte block, so the 80-byte text has a piece
        // that straddles the boundary.
        for (size_t i = 0; i < c.text.size(); i += 7)
            stream.Update(c.text.data() + i, std::min<size_t>(7, c.text.size() - i));
        EXPECT_EQ(stream.Hex(), c.md5);  // and the stream starts over for the next case
    }
    stream.Update("discarded", 9);
    stream.Restart();
    // The result must equal the plain "abc" digest, so nothing of the dropped input may remain.
    stream.Update("abc", 3);
    EXPECT_EQ(stream.Hex(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
