/*
 * Holds the process-wide voice engine in a function-local static, building a loopback engine on
 * first request; storing null makes the next request build another.
 */
#include "engine/audio/VoiceEngine.h"

#include "engine/audio/LoopbackVoiceEngine.h"

namespace kestrel {

namespace {
std::shared_ptr<VoiceEngine>& Instance() {
    static std::shared_ptr<VoiceEngine> instance;
    return instance;
}
}  // namespace

std::shared_ptr<VoiceEngine> VoiceEngine::GetInstance() {
    auto& instance = Instance();
    if (!instance) instance = std::make_shared<LoopbackVoiceEngine>();
    return instance;
}

void VoiceEngine::SetInstance(std::shared_ptr<VoiceEngine> engine) {
    Instance() = std::move(engine);
}

}  // namespace kestrel
