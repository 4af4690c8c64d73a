#include "net/ProtoMsg.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace ardenvale {

namespace {

void CheckRange(std::span<const uint8_t> bytes, int offset, int count) {
    // Negative values are ruled out first, since the casts would turn them into huge sizes.
    // Reading 2 bytes at offset 8 needs at least 10.
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > bytes.size())
        throw std::out_of_range("cannot read " + std::to_string(count) + " bytes at offset " +
                                std::to_string(offset) + " of " + std::to_string(bytes.size()));
}

}  // namespace

Bytes SendProtoMsg::SendStream() const {
    Bytes frame;
    AppendSendStream(frame);
    return frame;
}

void SendProtoMsg::AppendSendStream(Bytes& out) const {
    constexpr size_t kHeader = 10;
    if (_bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kHeader)
        throw std::length_error("message body of " + std::to_string(_bytes.size()) +
                                " bytes is too long for a frame");
    const uint32_t length = static_cast<uint32_t>(kHeader + _bytes.size());
    const uint64_t sn = static_cast<uint64_t>(_ulSn);
    const uint16_t id = static_cast<uint16_t>(static_cast<uint32_t>(_protoId) & 0xFFFFu);
    uint8_t header[4 + kHeader];
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        header[4 + i] = static_cast<uint8_t>(sn >> (56 - 8 * i));
    header[12] = static_cast<uint8_t>(id >> 8);
    header[13] = static_cast<uint8_t>(id);
    // Room for the whole frame first, so the inserts cannot fail halfway; grown geometrically, as a
    // buffer that collects many frames would otherwise be reallocated once per frame.
    const size_t need = out.size() + sizeof header + _bytes.size();
    if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), _bytes.begin(), _bytes.end());
}

void ReceiveProtoMsg::ParseHeader(std::span<const uint8_t> frame) {
    if (frame.size() < 10)
        throw std::invalid_argument("frame of " + std::to_string(frame.size()) +
                                    " bytes cannot hold a sequence number and a message id");
    _dlSn = ReadBytesLong(frame, 0, 8);
    _protoId = ReadBytesInt(frame, 8, 2);
}

ReceiveProtoMsg::ReceiveProtoMsg(std::span<const uint8_t> frame) {
    ParseHeader(frame);
    _bytes.assign(frame.begin() + 10, frame.end());
}

ReceiveProtoMsg::ReceiveProtoMsg(std::shared_ptr<const uint8_t[]> buffer, std::span<const uint8_t> frame) {
    ParseHeader(frame);
    buffer_ = std::move(buffer);
    body_ = frame.subspan(10);
}

const Bytes& ReceiveProtoMsg::bytes() const {
    if (buffer_) {
        // The copy must precede the reset, because body_ points into the buffer that the reset may
        // free. Later calls skip this block and return the same vector.
        _bytes.assign(body_.begin(), body_.end());
        buffer_.reset();
        body_ = {};
    }
    return _bytes;
}

int64_t ReceiveProtoMsg::ReadBytesLong(std::span<const uint8_t> bytes, int offset, int count) {
    CheckRange(bytes, offset, count);
    // Unsigned, so shifting into the top bit is well defined; eight bytes of FF come out as -1.
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[static_cast<size_t>(offset + i)];
    return static_cast<int64_t>(value);
}

int32_t ReceiveProtoMsg::ReadBytesInt(std::span<const uint8_t> bytes, int offset, int count) {
    CheckRange(bytes, offset, count);
    // Two bytes of FF give 65535, not -1, since no sign is extended; this keeps message ids
    // non-negative.
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[static_cast<size_t>(offset + i)];
    return static_cast<int32_t>(value);
}

}  // namespace ardenvale
