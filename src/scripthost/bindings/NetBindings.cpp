// Net module: the game connection, the message cipher and the signed web requests.

#include "engine/core/Behaviour.h"
#include "net/ClientSocket.h"
#include "net/PostWebRequest.h"
#include "net/SocketEncryption.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// Publishes the socket connection, the byte cipher and the web request to the given Lua state.
// Each builder chain ties script names to C++ functions and does none of their work, so
// connecting, encrypting and posting begin when a script calls in. Scripts reach the connection
// through GetInstance and a request through Create, then call methods on the result, while the
// cipher is registered with statics alone.
void ExportNet(lua_State* L) {
    // ReadBytes passes through a lambda that fixes the script signature to bytes, offset and
    // count. The quoted names are what scripts look up, so renaming one breaks them without a
    // compile error.
    lua::ClassBuilder<ClientSocket>(L, "ClientSocket")
        .Static("GetInstance", &ClientSocket::GetInstance)
        .Method("LuaDispatchEvent", &ClientSocket::LuaDispatchEvent)
        .Method("Connect", &ClientSocket::Connect)
        .Method("Closed", &ClientSocket::Closed)
        .Method("OnDestroy", &ClientSocket::OnDestroy)
        .Method("Send", &ClientSocket::Send)
        .Method("SendPriority", &ClientSocket::SendPriority)
        .Method("IsSuspendSend", &ClientSocket::IsSuspendSend)
        .Method("ProtoClean", &ClientSocket::ProtoClean)
        .Method("ProtoCount", &ClientSocket::ProtoCount)
        .Method("ReconnectionReviseProto", &ClientSocket::ReconnectionReviseProto)
        .Method("ReconnectionRevise", &ClientSocket::ReconnectionRevise)
        .Method("Run", &ClientSocket::Run)
        .Property("isConnect", &ClientSocket::isConnect)
        .Static("LogBytes", &ClientSocket::LogBytes)
        .Static("ReadBytes", [](const Bytes& b, int offset,
                                int count) { return ClientSocket::ReadBytes(b, offset, count); })
        .Enum<ClientSocket::EventCode>("EventCode", {{"Connected", ClientSocket::Connected},
                                                     {"ConnectFailed", ClientSocket::ConnectFailed},
                                                     {"ConnectionLost", ClientSocket::ConnectionLost}});

    // Callers of DecryptXor choose a key by index; the key itself is not a parameter here.
    lua::ClassBuilder<SocketEncryption>(L, "SocketEncryption")
        .Static("DecryptXor",
                [](Bytes bytes, int keyIndex) { return SocketEncryption::DecryptXor(bytes, keyIndex); })
        .Static("Encrypt", &SocketEncryption::Encrypt);

    // PhotoInspectJudge and UnixTime are statics, so they need no request from Create.
    lua::ClassBuilder<PostWebRequest>(L, "PostWebRequest")
        .Static("Create", &PostWebRequest::Create)
        .Method("OnPut", &PostWebRequest::OnPut)
        .Method("OnGet", &PostWebRequest::OnGet)
        .Method("OnPhotoInspect", &PostWebRequest::OnPhotoInspect)
        .Method("PostWebForStr", &PostWebRequest::PostWebForStr)
        .Method("PostWeb_ByteJson", &PostWebRequest::PostWeb_ByteJson)
        .Method("OnDestroy", &PostWebRequest::OnDestroy)
        .Static("PhotoInspectJudge", &PostWebRequest::PhotoInspectJudge)
        .Static("UnixTime", &PostWebRequest::UnixTime);
}

}  // namespace ardenvale::bindings
