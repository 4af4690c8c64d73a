#pragma once
// The two message records of the game connection: one queued for sending, one received.
// Plain values; thread: whoever holds them.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/Events.h"

namespace ardenvale {

/// A message waiting in a send queue. A sequence number of 0 marks a message that is sent once and
/// not kept for resending.
class SendProtoMsg {
public:
    SendProtoMsg(int64_t ul, int protoId, Bytes bytes)
        : _ulSn(ul), _protoId(protoId), _bytes(std::move(bytes)) {}

    int64_t UlSn() const { return _ulSn; }
    void SetUlSn(int64_t ul) { _ulSn = ul; }
    int ProtoId() const { return _protoId; }
    const Bytes& bytes() const { return _bytes; }

    /// The whole frame: length (10 + body length), sequence number and the low 16 bits of the
    /// message id, all big-endian, then the body. Throws std::length_error for a body too long for
    /// the 32-bit length field.
    Bytes SendStream() const;
    /// Appends the frame's bytes (as SendStream gives them) to `out`; on error `out` is unchanged.
    void AppendSendStream(Bytes& out) const;

private:
    int64_t _ulSn;
    int _protoId;
    Bytes _bytes;
};

/// A received message, parsed from a frame without its length field. Thread: one at a time (reading
/// the body the first time may copy it).
class ReceiveProtoMsg {
public:
    /// Bytes 0-7: sequence number; 8-9: message id (0..65535); the rest is copied as the body.
    /// Throws std::invalid_argument for a frame shorter than 10 bytes.
    explicit ReceiveProtoMsg(std::span<const uint8_t> frame);
    /// The same for a frame that lies inside `buffer`, a receive buffer shared by the messages cut
    /// from it: the body stays there (keeping the buffer alive) until bytes() first copies it out.
    ReceiveProtoMsg(std::shared_ptr<const uint8_t[]> buffer, std::span<const uint8_t> frame);

    const Bytes& bytes() const;
    /// The body where it lies now, in the shared receive buffer or in bytes(), without copying it
    /// out; valid while the message lives and bytes() is not called.
    std::span<const uint8_t> body() const { return buffer_ ? body_ : std::span<const uint8_t>(_bytes); }
    /// The body's length, without copying it out.
    size_t BodySize() const { return buffer_ ? body_.size() : _bytes.size(); }
    int64_t DlSn() const { return _dlSn; }
    int ProtoId() const { return _protoId; }

    /// `count` bytes from `offset` folded into an integer, most significant first, each byte read as
    /// unsigned; 0 when `count` is 0. Throws std::out_of_range when the bytes are not all there.
    static int64_t ReadBytesLong(std::span<const uint8_t> bytes, int offset, int count);
    static int32_t ReadBytesInt(std::span<const uint8_t> bytes, int offset, int count);

private:
    void ParseHeader(std::span<const uint8_t> frame);

    mutable Bytes _bytes;
    int64_t _dlSn = 0;
    int _protoId = 0;
    // Body still in a shared receive buffer (null once copied into _bytes).
    mutable std::shared_ptr<const uint8_t[]> buffer_;
    mutable std::span<const uint8_t> body_;
};

}  // namespace ardenvale
