// Answers of the image-moderation service: any text must be judged without a crash, and an answer
// that carries no "errorcode" never rejects.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "net/detail/WebAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)quiet;
    std::string content(reinterpret_cast<const char*>(data), size);
    for (int inspect = 0; inspect <= 3; ++inspect) {
        bool rejected = ardenvale::detail::PhotoInspectJudge(content, inspect);
        if (rejected && (inspect == 0 || inspect == 3)) std::abort();
        if (rejected && content.find("\"errorcode\":") == std::string::npos) std::abort();
    }
    return 0;
}
