/*
 * Keeps a table of classes, fields, methods and objects, and resolves client calls against it.
 * Registration fills the table; static and instance calls both end in Invoke, which finds the
 * method, records the call and runs its handler. One mutex guards the table, the object ids and
 * the recorded calls, and it is released before a handler runs. Lookup failures are thrown as Java
 * exceptions, while a wrong registration is reported as std::logic_error.
 */
#include "engine/android/DesktopJavaHost.h"

#include <stdexcept>

namespace kestrel {

void DesktopJavaHost::AddClass(const std::string& className) {
    std::lock_guard lock(mutex_);
    // operator[] creates the class only when it is missing, so existing fields and methods survive
    // a second declaration.
    classes_[className];
}

void DesktopJavaHost::SetStaticField(const std::string& className, const std::string& field, JavaType type,
                                     JavaValue value) {
    // Both checks come before anything is stored, so a rejected value leaves an earlier field
    // unchanged.
    if (type == JavaType::Void) throw std::logic_error("DesktopJavaHost: field " + field + " cannot be void");
    if (!value.Fits(type))
        throw std::logic_error("DesktopJavaHost: field " + className + "." + field + " is declared " +
                               JavaTypeName(type) + " but given " + value.ToString());
    std::lock_guard lock(mutex_);
    classes_[className].fields[field] = {type, std::move(value)};
}

// Adds an overload or replaces the one with the same name and descriptor. Descriptors are compared
// in the form rebuilt from the parsed signature. Whether the method is static is not part of the
// match: registering it again with the other kind switches the existing entry.
void DesktopJavaHost::AddMethodEntry(const std::string& className, const std::string& name,
                                     const std::string& descriptor, bool isStatic, Method body) {
    JavaSignature sig = JavaSignature::Parse(descriptor);  // throws for a bad descriptor
    if (!body) throw std::logic_error("DesktopJavaHost: method " + className + "." + name + " has no body");
    std::lock_guard lock(mutex_);
    auto& methods = classes_[className].methods;
    for (auto& m : methods)
        if (m.name == name && m.descriptor == sig.Descriptor()) {
            m.isStatic = isStatic;
            m.body = std::move(body);
            return;
        }
    // Appending keeps overloads in registration order, which decides between them when Invoke
    // finds several that accept a call.
    methods.push_back({name, sig, sig.Descriptor(), isStatic, std::move(body)});
}

void DesktopJavaHost::AddStaticMethod(const std::string& className, const std::string& name,
                                      const std::string& descriptor, Method body) {
    AddMethodEntry(className, name, descriptor, true, std::move(body));
}

void DesktopJavaHost::AddMethod(const std::string& className, const std::string& name,
                                const std::string& descriptor, Method body) {
    AddMethodEntry(className, name, descriptor, false, std::move(body));
}

JavaObjectRef DesktopJavaHost::NewObject(const std::string& className) {
    std::lock_guard lock(mutex_);
    if (!classes_.count(className)) throw JavaException::ClassNotFound(className);
    // Ids start at 1 and count up without reuse, so a reference keeps naming the same object.
    uint64_t id = nextObjectId_++;
    objects_[id] = className;
    return JavaObjectRef(id, className);
}

std::vector<DesktopJavaHost::RecordedCall> DesktopJavaHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Matches by name alone, so it gathers overloads and same-named methods of other classes, oldest
// first.
std::vector<DesktopJavaHost::RecordedCall> DesktopJavaHost::callsOf(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> out;
    for (const auto& c : calls_)
        if (c.method == method) out.push_back(c);
    return out;
}

void DesktopJavaHost::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void DesktopJavaHost::FindClass(const std::string& className) {
    std::lock_guard lock(mutex_);
    if (!classes_.count(className)) throw JavaException::ClassNotFound(className);
}

JavaValue DesktopJavaHost::GetStaticField(const std::string& className, const std::string& field,
                                          JavaType type) {
    std::lock_guard lock(mutex_);
    auto c = classes_.find(className);
    if (c == classes_.end()) throw JavaException::ClassNotFound(className);
    auto f = c->second.fields.find(field);
    // JNI looks a field up by name and type: String and Object are distinct descriptors.
    if (f == c->second.fields.end() || f->second.type != type)
        throw JavaException::NoSuchField(className, field, type);
    return f->second.value;
}

JavaValue DesktopJavaHost::CallStatic(const std::string& className, const std::string& method,
                                      JavaType result, const std::vector<JavaValue>& args) {
    return Invoke(className, {}, method, result, args, true);
}

// Finds the object's class in this host's own table by id, then resolves the method there. An id
// the table does not hold is refused.
JavaValue DesktopJavaHost::Call(const JavaObjectRef& object, const std::string& method, JavaType result,
                                const std::vector<JavaValue>& args) {
    if (object.isNull()) throw JavaException::NullObject(method, JavaSignature::Of(result, args));
    // The class name is copied out so the lock can be released before Invoke, which takes the same
    // non-recursive mutex and would deadlock otherwise.
    std::string className;
    {
        std::lock_guard lock(mutex_);
        auto o = objects_.find(object.id());
        if (o == objects_.end())
            throw JavaException("java.lang.IllegalArgumentException",
                                "object " + std::to_string(object.id()) + " does not belong to this host");
        className = o->second;
    }
    return Invoke(className, object, method, result, args, false);
}

// Resolves and records under the lock, then runs the handler without it. The result is checked
// against the declared type before it is returned.
JavaValue DesktopJavaHost::Invoke(const std::string& className, const JavaObjectRef& self,
                                  const std::string& method, JavaType result,
                                  const std::vector<JavaValue>& args, bool isStatic) {
    Method body;
    JavaSignature declared;
    {
        std::lock_guard lock(mutex_);
        auto c = classes_.find(className);
        if (c == classes_.end()) throw JavaException::ClassNotFound(className);
        const MethodEntry* found = nullptr;
        // The first accepting entry wins. With f(String) registered before f(Object), a null
        // argument fits both and calls the String one.
        for (const auto& m : c->second.methods)
            if (m.name == method && m.isStatic == isStatic && m.signature.Accepts(result, args)) {
                found = &m;
                break;
            }
        if (!found)
            throw JavaException::NoSuchMethod(className, method, JavaSignature::Of(result, args), isStatic);
        // Copied because found points into the method vector, which another thread, or the handler
        // itself, may change once the lock is gone.
        body = found->body;
        declared = found->signature;
        // Recorded before the handler runs, so a call whose handler throws still appears, while
        // one that matched no method does not.
        calls_.push_back({className, self, method, found->descriptor, args});
    }
    JavaValue value;
    try {
        // JavaException is itself a std::exception, so it must be caught first; otherwise it would
        // be wrapped and lose its Java class.
        value = body(self, args);
    } catch (const JavaException&) {
        throw;
    } catch (const std::exception& e) {
        throw JavaException("java.lang.RuntimeException", e.what());
    }
    // Whatever a void method's handler returned is dropped without a check.
    if (declared.result == JavaType::Void) return {};
    // Thrown outside the try block, so it reaches the caller as std::logic_error and is not turned
    // into a Java exception.
    if (!value.Fits(declared.result))
        throw std::logic_error("DesktopJavaHost: " + className + "." + method + declared.Descriptor() +
                               " returned " + value.ToString());
    return value;
}

}  // namespace kestrel
