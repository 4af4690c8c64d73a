/*
 * Checks the wire format without a socket: SendProtoMsg encodes, FrameParser cuts a byte stream
 * into frames, and ReceiveProtoMsg decodes one. A frame is a 4-byte big-endian length, then an
 * 8-byte sequence number, a 2-byte id and the body, so the length is the body size plus 10 and
 * never less than 10. The parser hands out frames without the length field, which is the form
 * ReceiveProtoMsg reads. It keeps a partial frame between calls of Feed, so the same stream must
 * give the same frames however it is cut.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "net/ClientSocket.h"
#include "net/FrameParser.h"
#include "net/ProtoMsg.h"

using namespace ardenvale;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The length is given apart from the bytes that follow, so a test can build a frame whose length
// is false or whose body is absent.
Bytes Frame(uint32_t length, std::vector<uint8_t> rest) {
    Bytes out = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

/// Feeds `stream` in the given piece sizes (cycled) and collects the frames.
std::vector<Bytes> ParseInPieces(const Bytes& stream, const std::vector<size_t>& pieces,
                                 int32_t max = 1 << 20) {
    FrameParser parser(max);
    std::vector<Bytes> frames;
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        // The last piece is cut to what is left. Piece sizes must be above 0, or the loop would
        // not advance.
        size_t n = std::min(pieces[i % pieces.size()], stream.size() - at);
        parser.Feed(std::span<const uint8_t>(stream.data() + at, n),
                    [&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
        at += n;
    }
    // Nothing may be left over, so the stream passed in has to end at the end of a frame.
    EXPECT_FALSE(parser.midFrame());
    return frames;
}

}  // namespace

TEST(SendProtoMsgTest, FrameLayoutIsBigEndianWithLowSixteenBitsOfTheId) {
    struct Case {
        int64_t ul;
        int protoId;
        Bytes body;
        Bytes wire;
    };
    // The id 0x12345 is written as 0x23, 0x45, and -1 becomes eight bytes of 0xFF.
    const Case cases[] = {
        // An empty body still carries sequence number and id: length 10.
        {0, 1, {}, Frame(10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
        // Ids above 65535 keep their low 16 bits.
        {0x0102030405060708, 0x12345, {0xAA}, Frame(11, {1, 2, 3, 4, 5, 6, 7, 8, 0x23, 0x45, 0xAA})},
        {-1, 65535, {9, 8}, Frame(12, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 8})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendProtoMsg(c.ul, c.protoId, c.body).SendStream(), c.wire);
}

TEST(SendProtoMsgTest, AppendedFramesFollowOneAnotherInOneBuffer) {
    Bytes out, expected;
    for (int i = 0; i < 100; ++i) {
        const SendProtoMsg msg(i, i, Bytes(static_cast<size_t>(i), static_cast<uint8_t>(i)));
        // Must add to the buffer without clearing it, so that many messages can share one buffer;
        // the first has an empty body.
        msg.AppendSendStream(out);
        const Bytes wire = msg.SendStream();
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    EXPECT_EQ(out, expected);
}

TEST(ReceiveProtoMsgTest, ParsesSequenceNumberIdAndBody) {
    // The first eight bytes are -2 as a signed number, the next two are the id 65520, and the last
    // three are the body.
    Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xF0, 1, 2, 3};
    ReceiveProtoMsg msg(frame);
    EXPECT_EQ(msg.DlSn(), -2);
    EXPECT_EQ(msg.ProtoId(), 0xFFF0);  // unsigned, not sign-extended
    EXPECT_THAT(msg.bytes(), ElementsAre(1, 2, 3));
    // Nine bytes cannot hold the number and the id, which need ten.
    EXPECT_THROW(ReceiveProtoMsg(std::span<const uint8_t>(frame.data(), 9)), std::invalid_argument);
}

TEST(ReceiveProtoMsgTest, ReadBytesFoldsMostSignificantFirst) {
    Bytes b = {0x80, 0x01, 0xFF, 0x02};
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 0, 0), 0);
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 1, 2), 0x01FF);
    // Four bytes with the top bit set turn negative as a 32-bit value, while the long version
    // below keeps them positive, 2147614466.
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesInt(b, 0, 4), static_cast<int32_t>(0x8001FF02u));
    EXPECT_EQ(ReceiveProtoMsg::ReadBytesLong(b, 0, 4), 0x8001FF02LL);
    EXPECT_EQ(ClientSocket::ReadBytes(b, 2, 1), 0xFF);
    // Offset 2 plus 3 bytes would end at 5, past the 4 bytes there are.
    EXPECT_THROW(ReceiveProtoMsg::ReadBytesInt(b, 2, 3), std::out_of_range);
}

TEST(FrameParserTest, FramesSurviveAnySplitOfTheStream) {
    Bytes stream;
    std::vector<Bytes> expected;
    for (int i = 0; i < 20; ++i) {
        Bytes body(static_cast<size_t>(i * 37 % 300), static_cast<uint8_t>(i));
        Bytes wire = SendProtoMsg(i, i, body).SendStream();
        expected.emplace_back(wire.begin() + 4, wire.end());
        stream.insert(stream.end(), wire.begin(), wire.end());
    }
    // Size 1 cuts at every position, 3 splits the first length field, and 4 ends exactly behind
    // it. The first piece of 13 stops one byte short of the 14-byte first frame, and 4096 passes
    // the whole stream of 3110 bytes at once.
    for (std::vector<size_t> pieces : {std::vector<size_t>{1}, {3}, {4}, {13, 1, 2}, {4096}}) {
        EXPECT_EQ(ParseInPieces(stream, pieces), expected) << "first piece size " << pieces[0];
    }
    // The fixed seed gives the same cuts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<size_t> sizes;
    for (int i = 0; i < 100; ++i)
        sizes.push_back(1 + random() % 64);
    EXPECT_EQ(ParseInPieces(stream, sizes), expected);
}

TEST(FrameParserTest, BadLengthsFailAsSoonAsTheLengthFieldIsRead) {
    struct Case {
        uint32_t length;
        const char* message;
    };
    const Case cases[] = {
        {9, "below 10"},
        {0, "below 10"},
        {0x80000000u, "below 10"},  // negative as a signed length
        {1025, "above the limit of 1024"},
        {0x7FFFFFFFu, "above the limit of 1024"},
    };
    for (const Case& c : cases) {
        // A good frame first: it is handed out before the failure.
        Bytes stream = SendProtoMsg(1, 2, {3}).SendStream();
        // Only the four length bytes follow, so the parser has to fail without waiting for a body.
        Bytes bad = Frame(c.length, {});
        stream.insert(stream.end(), bad.begin(), bad.end());
        // Fed byte by byte, and then with the good frame and the bad length in a single call,
        // where the good one must still be handed out first.
        for (size_t piece : {size_t(1), stream.size()}) {
            FrameParser parser(1024);
            int frames = 0;
            try {
                for (size_t at = 0; at < stream.size(); at += piece)
                    parser.Feed(
                        std::span<const uint8_t>(stream.data() + at, std::min(piece, stream.size() - at)),
                        [&](std::span<const uint8_t>) { ++frames; });
                ADD_FAILURE() << "length " << c.length << " was accepted";
            } catch (const FrameError& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.message));
            }
            EXPECT_EQ(frames, 1);
        }
    }
}
