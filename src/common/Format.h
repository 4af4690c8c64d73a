#pragma once
// Number formatting shared by command texts and log lines.

#include <string>

namespace ardenvale {

/// The shortest text that reads back as the same float ("1.5", "100", "0.1", "1E+20").
std::string ShortFloat(float v);

}  // namespace ardenvale
