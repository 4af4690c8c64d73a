#pragma once
// Values that cross the bridge to Java: null, the primitive types the client uses, strings and
// references to Java objects, with the JNI type descriptors that name methods and fields.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrel {

enum class JavaType { Void, Boolean, Int, Long, Float, Double, String, Object };

/// "V", "Z", "I", "J", "F", "D", "Ljava/lang/String;", "Ljava/lang/Object;".
const char* JavaTypeDescriptor(JavaType type);
/// "void", "boolean", "int", "long", "float", "double", "java.lang.String", "java.lang.Object".
const char* JavaTypeName(JavaType type);

/// A reference to an object on the Java side, issued by the host that owns the object. Id 0 is the
/// null reference. Copies refer to the same object.
class JavaObjectRef {
public:
    JavaObjectRef() = default;
    JavaObjectRef(uint64_t id, std::string className) : id_(id), className_(std::move(className)) {}
    uint64_t id() const { return id_; }
    /// The object's class in Java's dotted form ("com.example.Foo"); empty for null.
    const std::string& className() const { return className_; }
    bool isNull() const { return id_ == 0; }
    friend bool operator==(const JavaObjectRef&, const JavaObjectRef&) = default;

private:
    uint64_t id_ = 0;
    std::string className_;
};

class JavaValue {
public:
    /// Java null.
    JavaValue() = default;
    JavaValue(std::nullptr_t) {}
    template <class B>
    requires std::same_as<B, bool> JavaValue(B b) : v_(b) {}
    JavaValue(int32_t i) : v_(i) {}
    JavaValue(int64_t l) : v_(l) {}
    JavaValue(float f) : v_(f) {}
    JavaValue(double d) : v_(d) {}
    JavaValue(std::string s) : v_(std::move(s)) {}
    JavaValue(const char* s) : v_(std::string(s)) {}
    JavaValue(JavaObjectRef o);  // a null reference becomes Java null

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    /// The value's type; Object for null.
    JavaType type() const;
    /// True when the value can be passed where `t` is declared: the same type, or null for a
    /// String or Object.
    bool Fits(JavaType t) const;

    /// The value as one type. Throws JavaException (java.lang.ClassCastException) for another type.
    bool AsBool() const;
    int32_t AsInt() const;
    int64_t AsLong() const;
    float AsFloat() const;
    double AsDouble() const;
    /// Java null gives the empty text.
    std::string AsString() const;
    /// Java null gives the null reference.
    JavaObjectRef AsObject() const;

    /// Java-like text for messages and test output: null, true, 42, 42L, 1.5f, 1.5, "text", an object.
    std::string ToString() const;
    friend bool operator==(const JavaValue&, const JavaValue&) = default;

private:
    std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, JavaObjectRef> v_;
};

/// A method's parameter and result types: "(Ljava/lang/String;II)V".
struct JavaSignature {
    std::vector<JavaType> parameters;
    JavaType result = JavaType::Void;

    /// Parses a JNI method descriptor. Any class type other than java.lang.String is Object; arrays
    /// are not supported. Throws std::invalid_argument for a malformed descriptor.
    static JavaSignature Parse(std::string_view descriptor);
    /// The signature a call with these arguments asks for (null counts as Object).
    static JavaSignature Of(JavaType result, const std::vector<JavaValue>& args);
    std::string Descriptor() const;
    /// True when a call with `args` and `result` can go to a method of this signature.
    bool Accepts(JavaType result, const std::vector<JavaValue>& args) const;
    friend bool operator==(const JavaSignature&, const JavaSignature&) = default;
};

}  // namespace kestrel
