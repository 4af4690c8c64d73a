#pragma once
// Applies the networking sections of a settings file: "ClientSocket", "SocketEncryption" and
// "PostWebRequest" (each optional; see the classes' ApplySettings). Throws kestrel::SettingsError on a
// bad section. Thread: main, at start-up.

namespace kestrel {
class SettingsFile;
}

namespace ardenvale {

void ApplyNetSettings(const kestrel::SettingsFile& file);

}  // namespace ardenvale
