#pragma once
// Passing a UI event on to what lies beneath a pass-through element (UIEventListener with
// IsPassEvent, and LinkImageText off its links). Thread: main.

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/ExecuteEvents.h"

namespace ardenvale::detail {

/// Every UI hit at the pointer position of `data`, top-most first, raycast through the pointer's
/// event system (the current one when the data has none). Empty without an event system.
std::vector<kestrel::RaycastResult> HitsUnder(const kestrel::PointerEventData& data);

/// Whether `go` carries an enabled UIEventListener that passes its events on.
bool PassesEvents(const kestrel::GameObject* go);

/// The first hit, from the top, whose object does not pass events on (null when none).
std::shared_ptr<kestrel::GameObject> FirstNonPassing(const std::vector<kestrel::RaycastResult>& hits);

/// Sends the event to the first hit under the pointer that does not pass events on (on that object
/// only: an object without a handler takes nothing). Returns that object, or null when there is none.
template <class H, class D, class E>
std::shared_ptr<kestrel::GameObject> PassOn(E& data, void (H::*fn)(D&)) {
    auto target = FirstNonPassing(HitsUnder(data));
    if (target) kestrel::ExecuteEvents::Execute(target, data, fn);
    return target;
}

/// Logs the exception being handled (call inside a catch block) as "<where>: <message>".
void LogDelegateFailure(const char* where);

}  // namespace ardenvale::detail
