#pragma once
// The event type of BriskButton: listeners receive the button that raised it. Thread: main.

#include <memory>

#include "engine/ui/UIEvent.h"

namespace ardenvale::Brisk::UI {

class BriskButton;

class BriskButtonEvent : public kestrel::UIEvent<std::shared_ptr<BriskButton>> {};

}  // namespace ardenvale::Brisk::UI
