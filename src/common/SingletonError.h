#pragma once
// The failure raised when a second instance of a process-wide singleton is constructed.

#include <stdexcept>

namespace ardenvale {

inline constexpr const char* kSingletonErrorText = "单件实例错误";

class SingletonError : public std::logic_error {
public:
    SingletonError() : std::logic_error(kSingletonErrorText) {}
};

}  // namespace ardenvale
