#pragma once
// Base of every engine object. Objects are reference-counted and carry an explicit destroyed
// state: scripts and components keep references that outlive destruction, and IsNull() treats a
// destroyed object like an empty reference. Thread: main.

#include <memory>
#include <string>

namespace kestrel {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual const std::string& name() const { return name_; }
    virtual void SetName(const std::string& name) { name_ = name; }
    int GetInstanceID() const { return instanceId_; }
    bool IsDestroyed() const { return destroyed_; }

    /// Destroys the object at the end of the current frame (or `delay` seconds of scaled time later).
    static void Destroy(const std::shared_ptr<Object>& obj, float delay = 0.0f);
    /// Destroys the object now. Its callbacks run before this returns.
    static void DestroyImmediate(const std::shared_ptr<Object>& obj);

protected:
    friend class Engine;
    /// Tears the object down; called once. Overrides call the base last.
    virtual void OnObjectDestroy() { destroyed_ = true; }
    void MarkDestroyed() { destroyed_ = true; }

private:
    std::string name_;
    int instanceId_;
    bool destroyed_ = false;
};

template <class T>
bool IsNull(const std::shared_ptr<T>& p) {
    return !p || p->IsDestroyed();
}
template <class T>
bool IsNull(const std::weak_ptr<T>& p) {
    auto s = p.lock();
    return !s || s->IsDestroyed();
}
template <class T>
bool IsNull(const T* p) {
    return !p || p->IsDestroyed();
}

}  // namespace kestrel
