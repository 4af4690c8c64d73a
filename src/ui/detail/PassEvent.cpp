#include "ui/detail/PassEvent.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "ui/UIEventListener.h"

namespace ardenvale::detail {

std::vector<kestrel::RaycastResult> HitsUnder(const kestrel::PointerEventData& data) {
    std::vector<kestrel::RaycastResult> hits;
    kestrel::EventSystem* es = data.eventSystem() ? data.eventSystem() : kestrel::EventSystem::current();
    if (es) es->RaycastAll(data, hits);
    return hits;
}

bool PassesEvents(const kestrel::GameObject* go) {
    if (!go || go->IsDestroyed()) return false;
    for (auto& l : go->GetComponents<UIEventListener>())
        if (l->IsPassEvent && l->isActiveAndEnabled()) return true;
    return false;
}

std::shared_ptr<kestrel::GameObject> FirstNonPassing(const std::vector<kestrel::RaycastResult>& hits) {
    for (const auto& hit : hits)
        if (hit.gameObject && !hit.gameObject->IsDestroyed() && !PassesEvents(hit.gameObject.get()))
            return hit.gameObject;
    return nullptr;
}

void LogDelegateFailure(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        kestrel::Debug::LogError(std::string(where) + ": " + e.what());
    } catch (...) {
        kestrel::Debug::LogError(std::string(where) + ": unknown exception");
    }
}

}  // namespace ardenvale::detail
