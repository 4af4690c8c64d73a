#pragma once
// A Java side made of registrations, for the desktop and for tests: classes, static fields, objects
// and methods whose bodies are C++ handlers. Calls are resolved as JNI resolves them (by name and
// exact signature; null passes for a String or Object parameter) and fail with the same Java
// exceptions. Every call that reaches a method is recorded.
//
//   DesktopJavaHost host;
//   host.AddStaticMethod("com.example.Util", "Twice", "(I)I",
//                        [](const JavaObjectRef&, const std::vector<JavaValue>& a) { return JavaValue(2 *
//                        a[0].AsInt()); });
//
// A handler may throw JavaException (a Java exception thrown by the method); any other exception
// reaches the caller as java.lang.RuntimeException. A handler's result must fit the declared
// result type (std::logic_error otherwise: the registration is wrong). Handlers run on the calling
// thread, outside the host's lock, so they may call the host again. Thread: any.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/android/JavaHost.h"

namespace kestrel {

class DesktopJavaHost : public JavaHost {
public:
    /// A method body. `self` is the null reference for a static method.
    using Method = std::function<JavaValue(const JavaObjectRef& self, const std::vector<JavaValue>& args)>;

    struct RecordedCall {
        std::string className;
        JavaObjectRef object;  // null for a static call
        std::string method;
        std::string descriptor;  // of the method that was called, "(Ljava/lang/String;)V"
        std::vector<JavaValue> args;
    };

    DesktopJavaHost() = default;
    DesktopJavaHost(const DesktopJavaHost&) = delete;
    DesktopJavaHost& operator=(const DesktopJavaHost&) = delete;

    /// Declares a class (dotted name); declaring it again is harmless. The functions below declare
    /// their class when needed.
    void AddClass(const std::string& className);
    /// Declares or replaces a static field. `value` must fit `type`.
    void SetStaticField(const std::string& className, const std::string& field, JavaType type,
                        JavaValue value);
    /// Declares a static method with a JNI descriptor ("(IJLjava/lang/String;)V"); the same name with
    /// the same descriptor replaces the earlier one, another descriptor is an overload.
    void AddStaticMethod(const std::string& className, const std::string& name, const std::string& descriptor,
                         Method body);
    /// Declares an instance method of every object of the class.
    void AddMethod(const std::string& className, const std::string& name, const std::string& descriptor,
                   Method body);
    /// A new object of a declared class.
    JavaObjectRef NewObject(const std::string& className);

    /// Calls that reached a method, oldest first.
    std::vector<RecordedCall> calls() const;
    /// Recorded calls of one method name.
    std::vector<RecordedCall> callsOf(const std::string& method) const;
    void ClearCalls();

    // JavaHost
    void FindClass(const std::string& className) override;
    JavaValue GetStaticField(const std::string& className, const std::string& field, JavaType type) override;
    JavaValue CallStatic(const std::string& className, const std::string& method, JavaType result,
                         const std::vector<JavaValue>& args) override;
    JavaValue Call(const JavaObjectRef& object, const std::string& method, JavaType result,
                   const std::vector<JavaValue>& args) override;

private:
    struct MethodEntry {
        std::string name;
        JavaSignature signature;
        std::string descriptor;
        bool isStatic;
        Method body;
    };
    struct Field {
        JavaType type;
        JavaValue value;
    };
    struct Class {
        std::map<std::string, Field> fields;
        std::vector<MethodEntry> methods;
    };

    void AddMethodEntry(const std::string& className, const std::string& name, const std::string& descriptor,
                        bool isStatic, Method body);
    JavaValue Invoke(const std::string& className, const JavaObjectRef& self, const std::string& method,
                     JavaType result, const std::vector<JavaValue>& args, bool isStatic);

    mutable std::mutex mutex_;
    std::map<std::string, Class> classes_;
    std::map<uint64_t, std::string> objects_;  // id → class
    uint64_t nextObjectId_ = 1;
    std::vector<RecordedCall> calls_;
};

}  // namespace kestrel
