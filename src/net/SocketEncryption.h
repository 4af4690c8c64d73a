#pragma once
// Two ways for the scripts to scramble message bodies of the game connection: a one-byte XOR whose
// key byte comes from the shared code table, and AES encryption with a caller's key and IV. The
// connection itself never applies either. All static. Thread: main (the table is set at start-up).
//
// The code table is part of the contract with the game server (both hold the same 255 bytes). It
// comes from the "SocketEncryption" settings section; nothing is compiled in.

#include <cstdint>
#include <vector>

#include "common/Events.h"

namespace kestrel {
class SettingsSection;
}

namespace ardenvale {

class SocketEncryption {
public:
    static constexpr int kCodeCount = 255;

    /// XORs every byte of `bytes` in place with the code at `keyIndex` and returns the same array.
    /// Its own inverse. Throws std::out_of_range for an index outside 0..254 and kestrel::SettingsError
    /// when the table is not set, in both cases before any byte changes.
    static Bytes& DecryptXor(Bytes& bytes, int keyIndex);

    /// AES in CFB mode (128-bit feedback) over `bytes` padded with PKCS#7: the result is the input
    /// length rounded up to the next multiple of 16 (a whole block more for a multiple of 16). The key
    /// length picks AES-128, -192 or -256. Throws std::invalid_argument for a key that is not 16, 24
    /// or 32 bytes or an IV that is not 16, std::runtime_error when the cipher library fails.
    static Bytes Encrypt(const Bytes& bytes, const Bytes& key, const Bytes& iv);

    /// Applies the "SocketEncryption" section: "Codes", the table as 510 hexadecimal digits (two per
    /// byte). Throws kestrel::SettingsError naming the setting (never its value); on error nothing
    /// changes.
    static void ApplySettings(const kestrel::SettingsSection& section);
    /// Sets the table directly (tools). Throws std::invalid_argument unless it has 255 entries.
    static void SetCodes(const std::vector<uint8_t>& codes);

private:
    static inline std::vector<uint8_t> _codes;  // empty until set
};

}  // namespace ardenvale
