/*
 * Hands each section that is present to the class of that name, in a fixed order; if one throws,
 * the sections before it stay applied.
 */
#include "net/NetSettings.h"

#include "engine/io/Settings.h"
#include "net/ClientSocket.h"
#include "net/PostWebRequest.h"
#include "net/SocketEncryption.h"

namespace ardenvale {

void ApplyNetSettings(const kestrel::SettingsFile& file) {
    if (auto* s = file.Section("ClientSocket")) ClientSocket::ApplySettings(*s);
    if (auto* s = file.Section("SocketEncryption")) SocketEncryption::ApplySettings(*s);
    if (auto* s = file.Section("PostWebRequest")) PostWebRequest::ApplySettings(*s);
}

}  // namespace ardenvale
