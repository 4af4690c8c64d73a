#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace kestrel {

namespace {
const std::string kEmpty;
}

std::shared_ptr<GameObject> Component::gameObjectRef() const {
    return gameObject_ ? gameObject_->ref() : nullptr;
}

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const { return gameObject_ ? gameObject_->name() : kEmpty; }

void Component::SetName(const std::string& name) {
    if (gameObject_) gameObject_->SetName(name);
}

const std::string& Component::tag() const { return gameObject_ ? gameObject_->tag() : kEmpty; }

bool Component::CompareTag(const std::string& tag) const { return gameObject_ && gameObject_->CompareTag(tag); }

void Component::OnObjectDestroy() {
    if (gameObject_) gameObject_->Detach(this);
    gameObject_ = nullptr;
    Object::OnObjectDestroy();
}

}  // namespace kestrel
