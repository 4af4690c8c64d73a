#pragma once
// A failure on the Java side of the bridge, with the Java exception's class and message, so that
// what() reads like the JVM's: "java.lang.ClassNotFoundException: com.example.Foo".

#include <stdexcept>
#include <string>

#include "engine/android/JavaValue.h"

namespace kestrel {

class JavaException : public std::runtime_error {
public:
    /// `javaClass` is the Java exception class ("java.lang.IllegalStateException"); `detail` its message.
    JavaException(std::string javaClass, std::string detail);

    const std::string& javaClass() const { return javaClass_; }
    const std::string& detail() const { return detail_; }

    /// "java.lang.ClassNotFoundException: com.example.Foo".
    static JavaException ClassNotFound(const std::string& className);
    /// "java.lang.NoSuchMethodError: no static method "Lcom/example/Foo;.bar(I)V"" (or "no non-static
    /// method" for an instance method).
    static JavaException NoSuchMethod(const std::string& className, const std::string& method,
                                      const JavaSignature& signature, bool isStatic);
    /// "java.lang.NoSuchFieldError: no "I" field "count" in class "Lcom/example/Foo;" or its superclasses".
    static JavaException NoSuchField(const std::string& className, const std::string& field, JavaType type);
    /// "java.lang.NullPointerException: Attempt to invoke virtual method 'boolean HasRight(java.lang.String)'
    /// on a null object reference".
    static JavaException NullObject(const std::string& method, const JavaSignature& signature);
    /// "java.lang.ClassCastException: int cannot be cast to java.lang.String" ("null cannot ..." for null).
    static JavaException ClassCast(const JavaValue& value, JavaType wanted);

    /// "Lcom/example/Foo;" for "com.example.Foo".
    static std::string ClassDescriptor(const std::string& className);

private:
    std::string javaClass_;
    std::string detail_;
};

}  // namespace kestrel
