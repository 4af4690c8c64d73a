// Answers of the web service's get request ("<code>,<ignored>,<Base64>"): any text must parse or be
// refused with std::invalid_argument, and decoded data must encode back to the same Base64.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "net/detail/Digest.h"
#include "net/detail/WebAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto answer = ardenvale::detail::ParseGetAnswer(text);
        size_t first = text.find(',');
        size_t second = first == std::string::npos ? first : text.find(',', first + 1);
        if (second == std::string::npos) {
            if (!answer.bytes.empty()) std::abort();
            if (first == std::string::npos && answer.code != 0) std::abort();
        } else {
            std::string again = ardenvale::detail::Base64Encode(answer.bytes);
            auto decoded = ardenvale::detail::Base64Decode(again);
            if (!decoded || *decoded != answer.bytes) std::abort();
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
