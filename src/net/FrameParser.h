#pragma once
// Cuts the game connection's byte stream into frames. Each frame on the wire is a 4-byte big-endian
// length (of what follows) and that many bytes: an 8-byte sequence number, a 2-byte message id and
// the body. The parser hands out each frame without its length field.
//
//   FrameParser parser(maxLength);
//   parser.Feed(chunk, [&](std::span<const uint8_t> frame) { queue.emplace_back(frame); });
//
// Bytes may arrive in pieces of any size. A length field below 10 or above `maxLength` (read as a
// signed 32-bit number, so one with the top bit set is negative) is a FrameError, thrown before any
// buffer for that frame is made; the parser is then unusable. Thread: one at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace ardenvale {

class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FrameParser {
public:
    /// Bytes after the length field that no frame can lack: sequence number and message id.
    static constexpr int32_t kHeaderLength = 10;

    /// `maxLength`: the largest length field accepted (at least kHeaderLength).
    explicit FrameParser(int32_t maxLength);

    /// Parses `bytes`, calling `onFrame(frame)` for every frame completed by them, in order. The span
    /// is valid only during the call. Throws FrameError for a bad length field; frames completed
    /// before it have been handed out.
    template <class OnFrame>
    void Feed(std::span<const uint8_t> bytes, OnFrame&& onFrame);

    /// Whether a frame (or its length field) has begun and not yet ended.
    bool midFrame() const { return headerFill_ > 0 || expected_ >= 0; }

private:
    void CheckLength(int32_t length) const;

    int32_t maxLength_;
    uint8_t header_[4] = {};
    int headerFill_ = 0;
    int32_t expected_ = -1;  // length of the frame being collected in pending_, or -1
    std::vector<uint8_t> pending_;
};

template <class OnFrame>
void FrameParser::Feed(std::span<const uint8_t> bytes, OnFrame&& onFrame) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        if (expected_ < 0) {
            // Whole frames inside this chunk are handed out without copying.
            if (headerFill_ == 0 && n - i >= 4) {
                int32_t length =
                    static_cast<int32_t>((uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
                                         (uint32_t(bytes[i + 2]) << 8) | uint32_t(bytes[i + 3]));
                CheckLength(length);
                if (n - i - 4 >= static_cast<size_t>(length)) {
                    onFrame(bytes.subspan(i + 4, static_cast<size_t>(length)));
                    i += 4 + static_cast<size_t>(length);
                    continue;
                }
                i += 4;
                expected_ = length;
            } else {
                header_[headerFill_++] = bytes[i++];
                if (headerFill_ < 4) continue;
                headerFill_ = 0;
                int32_t length =
                    static_cast<int32_t>((uint32_t(header_[0]) << 24) | (uint32_t(header_[1]) << 16) |
                                         (uint32_t(header_[2]) << 8) | uint32_t(header_[3]));
                CheckLength(length);
                expected_ = length;
            }
            pending_.clear();
            pending_.reserve(static_cast<size_t>(expected_));
            continue;
        }
        size_t take = std::min(n - i, static_cast<size_t>(expected_) - pending_.size());
        pending_.insert(pending_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + take));
        i += take;
        if (pending_.size() == static_cast<size_t>(expected_)) {
            expected_ = -1;
            onFrame(std::span<const uint8_t>(pending_));
        }
    }
}

}  // namespace ardenvale
