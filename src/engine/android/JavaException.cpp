/*
 * Formats Java-style failures for the bridge. Each factory picks the exception class and writes
 * the detail text, and the constructor joins the two for what() while keeping them apart for
 * callers that inspect either one.
 */
#include "engine/android/JavaException.h"

namespace kestrel {

// The base is initialized first, so what() is composed before the strings are moved into the
// members. An empty detail leaves the class name alone, without a trailing ": ".
JavaException::JavaException(std::string javaClass, std::string detail)
    : std::runtime_error(detail.empty() ? javaClass : javaClass + ": " + detail),
      javaClass_(std::move(javaClass)),
      detail_(std::move(detail)) {}

// Only dots change, so a nested class keeps its dollar sign: "com.example.Foo$Bar" becomes
// "Lcom/example/Foo$Bar;".
std::string JavaException::ClassDescriptor(const std::string& className) {
    std::string out = "L";
    for (char c : className)
        out += c == '.' ? '/' : c;
    return out + ";";
}

JavaException JavaException::ClassNotFound(const std::string& className) {
    return JavaException("java.lang.ClassNotFoundException", className);
}

JavaException JavaException::NoSuchMethod(const std::string& className, const std::string& method,
                                          const JavaSignature& signature, bool isStatic) {
    return JavaException("java.lang.NoSuchMethodError",
                         std::string(isStatic ? "no static" : "no non-static") + " method \"" +
                             ClassDescriptor(className) + "." + method + signature.Descriptor() + "\"");
}

JavaException JavaException::NoSuchField(const std::string& className, const std::string& field,
                                         JavaType type) {
    return JavaException("java.lang.NoSuchFieldError",
                         std::string("no \"") + JavaTypeDescriptor(type) + "\" field \"" + field +
                             "\" in class \"" + ClassDescriptor(className) + "\" or its superclasses");
}

JavaException JavaException::NullObject(const std::string& method, const JavaSignature& signature) {
    std::string params;
    // The separator goes in front of every parameter but the first, giving "int, java.lang.String"
    // for two and nothing between the parentheses for none.
    for (JavaType t : signature.parameters)
        params += (params.empty() ? "" : ", ") + std::string(JavaTypeName(t));
    return JavaException("java.lang.NullPointerException",
                         std::string("Attempt to invoke virtual method '") + JavaTypeName(signature.result) +
                             " " + method + "(" + params + ")' on a null object reference");
}

// A null value is reported as "null" whatever type it carries.
JavaException JavaException::ClassCast(const JavaValue& value, JavaType wanted) {
    return JavaException("java.lang.ClassCastException",
                         std::string(value.isNull() ? "null" : JavaTypeName(value.type())) +
                             " cannot be cast to " + JavaTypeName(wanted));
}

}  // namespace kestrel
