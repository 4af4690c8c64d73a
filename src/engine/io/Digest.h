#pragma once
// Message digests as the file formats and servers spell them. Thread: any (one Md5Stream per thread).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

/// The MD5 of `bytes` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> bytes);
std::string Md5Hex(std::string_view text);

/// An MD5 taken piece by piece, as bytes arrive:
///
///   Md5Stream md5;
///   md5.Update(chunk.data(), chunk.size());   // as often as needed
///   std::string hex = md5.Hex();              // as Md5Hex spells it
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void Update(const void* data, size_t size);
    /// Forgets what was fed so far.
    void Restart();
    /// The digest of what was fed since the start or the last restart; the stream starts over.
    std::string Hex();

private:
    struct State;
    State* state_;
};

}  // namespace kestrel
