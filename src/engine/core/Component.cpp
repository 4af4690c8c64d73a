#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"

namespace kestrel {

namespace {

const std::string kEmpty;

/// Drops the references a component holds in its serialized fields, so that components that
/// refer to each other do not keep each other alive after destruction. Other fields stay. It
/// presents itself as a writer, so code that runs after fields were read does not run here.
class ReferenceClearer final : public Serializer {
public:
    bool reading() const override { return false; }
    bool clearing() const override { return true; }
    void Field(const char*, bool&) override {}
    void Field(const char*, int32_t&) override {}
    void Field(const char*, int64_t&) override {}
    void Field(const char*, float&) override {}
    void Field(const char*, double&) override {}
    void Field(const char*, std::string&) override {}
    void Field(const char*, Vector2&) override {}
    void Field(const char*, Vector3&) override {}
    void Field(const char*, Vector4&) override {}
    void Field(const char*, Quaternion&) override {}
    void Field(const char*, Color&) override {}
    void Field(const char*, Rect&) override {}
    void Field(const char*, std::vector<std::string>&) override {}
    void Field(const char*, std::vector<float>&) override {}
    void Field(const char*, std::vector<int32_t>&) override {}
    void Field(const char*, std::shared_ptr<GameObject>& v) override { v.reset(); }
    void ComponentField(const char*, std::shared_ptr<Component>& v, const char*) override { v.reset(); }
    void Field(const char*, std::vector<std::shared_ptr<GameObject>>& v) override { v.clear(); }
    void ComponentListField(const char*, std::vector<std::shared_ptr<Component>>& v, const char*) override {
        v.clear();
    }
    // Structs may hold references too; assets stay (they hold no references back into the tree).
    bool BeginStruct(const char*) override { return true; }
    size_t BeginStructList(const char*, size_t size) override { return size; }
};

}  // namespace

std::shared_ptr<GameObject> Component::gameObjectRef() const {
    return gameObject_ ? gameObject_->ref() : nullptr;
}

const std::vector<std::shared_ptr<Component>>& Component::SiblingComponents() const {
    static const std::vector<std::shared_ptr<Component>> kNone;
    return gameObject_ ? gameObject_->components() : kNone;
}

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

const std::string& Component::name() const {
    return gameObject_ ? gameObject_->name() : kEmpty;
}

void Component::SetName(const std::string& name) {
    if (gameObject_) gameObject_->SetName(name);
}

const std::string& Component::tag() const {
    return gameObject_ ? gameObject_->tag() : kEmpty;
}

bool Component::CompareTag(const std::string& tag) const {
    return gameObject_ && gameObject_->CompareTag(tag);
}

void Component::OnObjectDestroy() {
    ReferenceClearer clearer;
    Serialize(clearer);
    if (gameObject_) gameObject_->Detach(this);
    gameObject_ = nullptr;
    Object::OnObjectDestroy();
}

}  // namespace kestrel
