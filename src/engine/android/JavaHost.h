#pragma once
// The Java side as the engine sees it: classes by name, static fields, static and instance methods
// by name and signature. On a device this is the JVM behind JNI; on the desktop a DesktopJavaHost.
// Every failure throws JavaException, Java exceptions thrown by the called method included.
// Thread: implementations accept calls from any thread; a method runs on the calling thread.

#include <string>
#include <vector>

#include "engine/android/JavaException.h"
#include "engine/android/JavaValue.h"

namespace kestrel {

class JavaHost {
public:
    virtual ~JavaHost() = default;

    /// Throws java.lang.ClassNotFoundException when the class does not exist.
    virtual void FindClass(const std::string& className) = 0;
    /// The value of a static field declared with `type`. Throws java.lang.NoSuchFieldError when the
    /// class has no such field of that type.
    virtual JavaValue GetStaticField(const std::string& className, const std::string& field,
                                     JavaType type) = 0;
    /// Calls a static method whose parameters accept `args` and whose result is `result`. Throws
    /// java.lang.NoSuchMethodError when there is none.
    virtual JavaValue CallStatic(const std::string& className, const std::string& method, JavaType result,
                                 const std::vector<JavaValue>& args) = 0;
    /// Calls an instance method of `object`'s class. Throws java.lang.NullPointerException for a null
    /// object and java.lang.NoSuchMethodError when there is no such method.
    virtual JavaValue Call(const JavaObjectRef& object, const std::string& method, JavaType result,
                           const std::vector<JavaValue>& args) = 0;
};

}  // namespace kestrel
