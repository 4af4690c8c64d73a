// The game server's byte stream: any bytes, cut into pieces of any size, must give the same frames
// (or the same failure) as the whole stream at once, and every frame must read as a message.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/FrameParser.h"
#include "net/ProtoMsg.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> frames;
    bool failed = false;
};

template <class NextPiece>
Outcome Parse(std::span<const uint8_t> stream, NextPiece next) {
    Outcome out;
    ardenvale::FrameParser parser(4096);
    size_t at = 0;
    try {
        while (at < stream.size()) {
            size_t n = std::min(next(), stream.size() - at);
            parser.Feed(stream.subspan(at, n), [&](std::span<const uint8_t> frame) {
                out.frames.emplace_back(frame.begin(), frame.end());
            });
            at += n;
        }
    } catch (const ardenvale::FrameError&) {
        out.failed = true;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    std::span<const uint8_t> stream(data + 4, size - 4);

    Outcome whole = Parse(stream, [&] { return stream.size() + 1; });
    uint32_t state = seed | 1;
    Outcome pieces = Parse(stream, [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return size_t(1) + state % 97;
    });
    if (whole.failed != pieces.failed || whole.frames != pieces.frames) std::abort();

    for (const auto& frame : whole.frames) {
        if (frame.size() < ardenvale::FrameParser::kHeaderLength || frame.size() > 4096) std::abort();
        ardenvale::ReceiveProtoMsg msg(frame);
        // The same message sent back is the same frame.
        std::vector<uint8_t> wire =
            ardenvale::SendProtoMsg(msg.DlSn(), msg.ProtoId(), msg.bytes()).SendStream();
        if (!std::equal(wire.begin() + 4, wire.end(), frame.begin(), frame.end())) std::abort();
    }
    return 0;
}
