#pragma once
// The flat key lookup the configuration server's texts are read with. Thread: any.

#include <string>

namespace ardenvale {

/// Flat lookup of a string value in a JSON text: the text between the first occurrence of
/// "\"" + sFind + "\":\"" and the next double quote, with every backslash-slash pair read as
/// "/". Exact characters: no white space may stand around the colon, and an escaped quote ends
/// the value. Empty when the key is not found or the value has no closing quote (a script's
/// absent text arrives here as the empty text). This is the reading contract of the
/// configuration server; it is not a JSON parser and must not become one.
std::string GetJson(const std::string& sFind, const std::string& sJson);

}  // namespace ardenvale
