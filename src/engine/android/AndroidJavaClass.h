#pragma once
// A Java class as the client holds it: static fields and static methods by name, with the same
// type mapping as AndroidJavaObject.
//
//   AndroidJavaClass activity("com.example.MainActivity");      // java.lang.ClassNotFoundException
//   AndroidJavaObject sdk = activity.GetStatic<AndroidJavaObject>("SdkActivity");
//   AndroidJavaClass("com.example.Notifications").CallStatic("CancelNotifications");
//
// The class binds to the process-wide host (AndroidBridge::SetHost) when it is made and keeps it.
// Thread: any (as the host).

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/android/AndroidJavaObject.h"

namespace kestrel {

class AndroidJavaClass {
public:
    /// Looks the class up. Throws java.lang.ClassNotFoundException when it does not exist, and
    /// java.lang.UnsatisfiedLinkError when no host is set.
    explicit AndroidJavaClass(std::string className);

    const std::string& className() const { return className_; }

    /// The static field `field`, declared with the Java type of T. A null object field gives the
    /// null AndroidJavaObject; a null String the empty text.
    template <class T>
    T GetStatic(const std::string& field) const {
        JavaValue v = host_->GetStaticField(className_, field, detail::JavaTypeOf<T>::value);
        return detail::FromJava<T>(v, host_);
    }

    template <class R = void, class... Args>
    R CallStatic(const std::string& method, const Args&... args) const {
        std::vector<JavaValue> values{detail::ToJava(args)...};
        return detail::FromJava<R>(
            host_->CallStatic(className_, method, detail::JavaTypeOf<R>::value, values), host_);
    }

private:
    std::shared_ptr<JavaHost> host_;
    std::string className_;
};

}  // namespace kestrel
