#pragma once
// The voice back-end of the channels that ship without the voice service: every operation keeps
// the behaviour of RealTimeBase (false, or nothing). Thread: main.

#include "platform/RealTimeBase.h"

namespace ardenvale {

class RealTimeForYouMi : public RealTimeBase {};

}  // namespace ardenvale
