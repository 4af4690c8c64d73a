#pragma once
// A Java object as the client holds it: instance methods called by name, the Java signature formed
// from the C++ result and argument types (bool → boolean, int32_t → int, int64_t → long, float,
// double, std::string / const char* → java.lang.String, AndroidJavaObject → java.lang.Object).
//
//   bool granted = sdk.Call<bool>("HasRight", std::string("CAMERA"));
//   sdk.Call("AfSdk_Event", "Init");                       // void
//
// A failure throws JavaException. The object keeps the host that issued it. Thread: any (as the host).

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/android/JavaHost.h"

namespace kestrel {

class AndroidJavaObject;

namespace detail {

/// The Java type of each C++ type that crosses the bridge.
template <class T>
struct JavaTypeOf;
template <JavaType J>
using JavaTypeIs = std::integral_constant<JavaType, J>;
template <>
struct JavaTypeOf<void> : JavaTypeIs<JavaType::Void> {};
template <>
struct JavaTypeOf<bool> : JavaTypeIs<JavaType::Boolean> {};
template <>
struct JavaTypeOf<int32_t> : JavaTypeIs<JavaType::Int> {};
template <>
struct JavaTypeOf<int64_t> : JavaTypeIs<JavaType::Long> {};
template <>
struct JavaTypeOf<float> : JavaTypeIs<JavaType::Float> {};
template <>
struct JavaTypeOf<double> : JavaTypeIs<JavaType::Double> {};
template <>
struct JavaTypeOf<std::string> : JavaTypeIs<JavaType::String> {};
template <>
struct JavaTypeOf<AndroidJavaObject> : JavaTypeIs<JavaType::Object> {};

JavaValue ToJava(const AndroidJavaObject& object);
template <class T>
JavaValue ToJava(const T& value) {
    return JavaValue(value);
}

template <class R>
R FromJava(const JavaValue& v, const std::shared_ptr<JavaHost>& host);

}  // namespace detail

class AndroidJavaObject {
public:
    /// The null object.
    AndroidJavaObject() = default;
    AndroidJavaObject(std::shared_ptr<JavaHost> host, JavaObjectRef ref)
        : host_(std::move(host)), ref_(std::move(ref)) {}

    bool isNull() const { return ref_.isNull(); }
    const JavaObjectRef& ref() const { return ref_; }
    const std::string& className() const { return ref_.className(); }

    /// Calls the instance method `method` and converts its result to R (void: none). A null object
    /// throws java.lang.NullPointerException.
    template <class R = void, class... Args>
    R Call(const std::string& method, const Args&... args) const {
        std::vector<JavaValue> values{detail::ToJava(args)...};
        if (!host_ || ref_.isNull())
            throw JavaException::NullObject(method, JavaSignature::Of(detail::JavaTypeOf<R>::value, values));
        return detail::FromJava<R>(host_->Call(ref_, method, detail::JavaTypeOf<R>::value, values), host_);
    }

private:
    std::shared_ptr<JavaHost> host_;
    JavaObjectRef ref_;
};

namespace detail {

inline JavaValue ToJava(const AndroidJavaObject& object) {
    return JavaValue(object.ref());
}

/// Throws java.lang.ClassCastException when a host answers with another type than asked for.
void CheckResult(const JavaValue& v, JavaType expected);

/// The result of a call as R; nothing for void.
template <class R>
R FromJava(const JavaValue& v, const std::shared_ptr<JavaHost>& host) {
    CheckResult(v, JavaTypeOf<R>::value);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, bool>)
        return v.AsBool();
    else if constexpr (std::is_same_v<R, int32_t>)
        return v.AsInt();
    else if constexpr (std::is_same_v<R, int64_t>)
        return v.AsLong();
    else if constexpr (std::is_same_v<R, float>)
        return v.AsFloat();
    else if constexpr (std::is_same_v<R, double>)
        return v.AsDouble();
    else if constexpr (std::is_same_v<R, std::string>)
        return v.AsString();
    else
        return AndroidJavaObject(host, v.AsObject());
}

}  // namespace detail

}  // namespace kestrel
