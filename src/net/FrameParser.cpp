/*
 * Enforces the bounds on a frame's length field: CheckLength accepts kHeaderLength up to the
 * constructor's limit, both included, and throws FrameError otherwise.
 */
#include "net/FrameParser.h"

#include <string>

namespace ardenvale {

// A limit below kHeaderLength is raised to it, so at least one length passes.
FrameParser::FrameParser(int32_t maxLength)
    : maxLength_(maxLength < kHeaderLength ? kHeaderLength : maxLength) {}

void FrameParser::CheckLength(int32_t length) const {
    if (length < kHeaderLength)
        throw FrameError("frame length " + std::to_string(length) + " is below " +
                         std::to_string(kHeaderLength) +
                         ", too short for a sequence number and a message id");
    if (length > maxLength_)
        throw FrameError("frame length " + std::to_string(length) + " is above the limit of " +
                         std::to_string(maxLength_) + " bytes");
}

}  // namespace ardenvale
