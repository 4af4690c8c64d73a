/*
 * Binds a class name to the host in place at construction, so a missing host or class fails there,
 * and checks every converted result against the requested type.
 */
#include "engine/android/AndroidJavaClass.h"

#include "engine/android/AndroidBridge.h"

namespace kestrel {

AndroidJavaClass::AndroidJavaClass(std::string className)
    : host_(AndroidBridge::host()), className_(std::move(className)) {
    if (!host_)
        throw JavaException("java.lang.UnsatisfiedLinkError", "no Java host is attached to this process");
    host_->FindClass(className_);
}

namespace detail {

void CheckResult(const JavaValue& v, JavaType expected) {
    // A void call accepts any answer, because its value is discarded.
    if (expected == JavaType::Void || v.Fits(expected)) return;
    throw JavaException::ClassCast(v, expected);
}

}  // namespace detail

}  // namespace kestrel
