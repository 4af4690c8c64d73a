#pragma once
// The digests and encodings the web requests use (MD5 as hexadecimal text, HMAC-SHA1, Base64), under
// the names net's code calls them by; they are the engine's (engine/io/Digest.h).

#include "engine/io/Digest.h"

namespace ardenvale::detail {

using kestrel::Base64Decode;
using kestrel::Base64Encode;
using kestrel::HmacSha1;
using kestrel::Md5Hex;

}  // namespace ardenvale::detail
