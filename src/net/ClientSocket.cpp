#include "net/ClientSocket.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include <rapidjson/document.h>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "common/SingletonError.h"
#include "engine/core/Log.h"
#include "engine/io/Settings.h"
#include "engine/net/TcpSocket.h"
#include "net/FrameParser.h"
#include "net/IPv6Utils.h"

namespace ardenvale {

using kestrel::SocketError;
using kestrel::TcpSocket;

namespace {

constexpr int kEventsPerDelivery = 10;
constexpr int kEventFrames = 3;
constexpr size_t kMessagesPerFrame = 50;
// Small enough that a chunk is still in the core's cache when its frames are cut from it: bursts of
// 1 KiB messages arrived a third faster in 64 KiB chunks than in 256 KiB ones.
constexpr size_t kReceiveChunk = 64 * 1024;
constexpr size_t kSpareBuffers = 32;  // 2 MiB kept for bursts at most
// Counted with the body in the receive queue's bytes.
constexpr size_t kFrameHeader = FrameParser::kHeaderLength;

/// Empties a scratch list on every way out of a scope.
template <class List>
struct ClearOnExit {
    List& list;
    ~ClearOnExit() { list.clear(); }
};

}  // namespace

ClientSocket* ClientSocket::GetInstance() {
    // The constructor stores the new object in _instance itself, so the result of new needs no
    // assignment here.
    if (!_instance) new ClientSocket();
    return _instance;
}

ClientSocket::ClientSocket() {
    if (_instance) throw SingletonError();
    _instance = this;
}

void ClientSocket::LuaDispatchEvent(SocketDispatchEvent dispatch, EventWithInt evt) {
    _luaDispatchEvent = std::move(dispatch);
    _luaSocketEvent = std::move(evt);
}

std::shared_ptr<TcpSocket> ClientSocket::CurrentSocket() const {
    // The returned copy shares ownership, so the caller can go on using the socket after the lock
    // is released, even if Connect replaces it meanwhile.
    std::lock_guard<std::mutex> lock(socketLock_);
    return _socket;
}

void ClientSocket::Connect() {
    std::string host = ServerConfig::Ip;
    const int port = ServerConfig::Port;
    kestrel::AddressFamily family = kestrel::AddressFamily::InterNetwork;
    if (AssetDataPath::OS == AssetDataPath::OperatingSystem::IOS) {
        // The lookup answers in the form "host&&family". For "X&&ipv6" the part after the
        // separator matches, so X becomes the host and the family switches to IPv6. Another
        // answer, or an exception, leaves the configured host on IPv4.
        try {
            std::string answer = IPv6Utils::GetIPv6(host, std::to_string(port));
            size_t sep = answer.find("&&");
            if (sep != std::string::npos && answer.compare(sep + 2, std::string::npos, "ipv6") == 0) {
                host = answer.substr(0, sep);
                family = kestrel::AddressFamily::InterNetworkV6;
            }
        } catch (const std::exception& e) {
            L::LogError(e.what());
        }
    }

    std::shared_ptr<TcpSocket> socket = TcpSocket::Create(family);
    socket->SetSendTimeout(SendTimeoutMs);
    socket->SetReceiveTimeout(ReceiveTimeoutMs);
    {
        // The socket is published before the connect begins, because ConnectCallback compares its
        // socket with the current one and would ignore a completion that arrived earlier.
        std::lock_guard<std::mutex> lock(socketLock_);
        _socket = socket;
    }
    socket->BeginConnect(host, port,
                         [this, socket](const SocketError* error) { ConnectCallback(socket, error); });
}

void ClientSocket::ConnectCallback(const std::shared_ptr<TcpSocket>& socket, const SocketError* error) {
    // A later Connect has replaced this socket, so its outcome no longer matters.
    if (CurrentSocket() != socket) return;
    if (error) {
        L::LogError(std::string("ConnectCallback:") + error->what());
        Failure(socket, ConnectFailed);
        return;
    }
    if (socket->closed()) return;
    // The order matters: the flag goes up first because Failure drops events while it is down, and
    // Connected is queued before the thread starts so that an immediate loss is reported after it.
    _isConnect = true;
    AddEvent(Connected);
    std::thread([this, socket] { ReceiveSorket(socket); }).detach();
}

void ClientSocket::ReceiveSorket(std::shared_ptr<TcpSocket> socket) {
    std::vector<ReceiveProtoMsg> batch;
    const QueueBounds bounds{static_cast<size_t>(MaxReceiveQueueBytes),
                             static_cast<size_t>(MaxReceiveQueueMessages)};
    try {
        FrameParser parser(MaxFrameLength);
        std::shared_ptr<uint8_t[]> buffer;
        // Buffers that queued messages pointed into come back once those are dispatched; reusing
        // them spares the system handing out (and faulting in) fresh memory for every chunk.
        std::vector<std::shared_ptr<uint8_t[]>> spare;
        auto nextBuffer = [&] {
            for (auto& b : spare)
                if (b.use_count() == 1) {
                    // The last message let go of it on the main thread: see its reads before writing.
                    std::atomic_thread_fence(std::memory_order_acquire);
                    return b;
                }
            if (spare.size() < kSpareBuffers) {
                spare.emplace_back(new uint8_t[kReceiveChunk]);
                return spare.back();
            }
            return std::shared_ptr<uint8_t[]>(new uint8_t[kReceiveChunk]);
        };
        while (socket->connected()) {
            buffer.reset();  // still held by the messages that point into it, if any
            buffer = nextBuffer();
            const size_t n = socket->Receive(buffer.get(), kReceiveChunk);
            if (n == 0) {
                if (socket->closed()) return;  // closed on this side
                throw std::runtime_error("the server closed the connection");
            }
            // Frames of a well-filled buffer keep their bodies in it; a sparse one is copied from, so
            // that a few small messages never hold a whole buffer.
            const uint8_t* begin = buffer.get();
            const bool share = n >= kReceiveChunk / 4;
            parser.Feed(std::span<const uint8_t>(begin, n), [&](std::span<const uint8_t> frame) {
                if (share && frame.data() >= begin && frame.data() + frame.size() <= begin + n)
                    batch.emplace_back(buffer, frame);
                else
                    batch.emplace_back(frame);
            });
            // Nothing more is read until the whole chunk is queued: a full queue holds the server back.
            if (!QueueReceived(*socket, batch, bounds)) {
                socket->Close();
                return;
            }
        }
    } catch (const std::exception& e) {
        // The stream cannot go on (a bad frame leaves it out of step): nothing more is sent or read on
        // this connection. Frames that arrived whole before the failure are still queued. A failed
        // send that closed the socket first has reported the loss.
        const bool first = socket->Close();
        try {
            QueueReceived(*socket, batch, bounds);
        } catch (...) {
        }
        if (!first) return;
        L::LogError(std::string("ClientSocket.ReceiveSorket: ") + e.what());
        Failure(socket, ConnectionLost);
    }
}

bool ClientSocket::QueueReceived(const TcpSocket& socket, std::vector<ReceiveProtoMsg>& batch,
                                 const QueueBounds& bounds) {
    if (batch.empty()) return true;
    std::unique_lock<std::mutex> lock(RecLocker);
    const uint64_t closes = recCloses_;
    const uint64_t destroys = recDestroys_;
    // What the scripts ended is not queued: after OnDestroy nothing is, and after Closed nothing of a
    // closed socket (it would come after messages of the next connection).
    auto ended = [&] { return recDestroys_ != destroys || (recCloses_ != closes && socket.closed()); };
    for (ReceiveProtoMsg& msg : batch) {
        const size_t size = kFrameHeader + msg.BodySize();
        auto room = [&] {
            return _recMsgList.empty() ||
                   (_recMsgList.size() < bounds.messages && recMsgBytes_ + size <= bounds.bytes);
        };
        if (!room()) {
            ++receiveWaiting_;
            recRoom_.wait(lock, [&] { return ended() || room(); });
            --receiveWaiting_;
            if (ended()) {
                batch.clear();
                return false;
            }
        }
        _recMsgList.push_back(std::move(msg));
        recMsgBytes_ += size;
    }
    batch.clear();
    return true;
}

void ClientSocket::SendCallback(const std::shared_ptr<TcpSocket>& socket, const SocketError* error) {
    if (!error) return;
    // A frame may have gone out in part, so the stream is out of step: the connection is done. Sends
    // that fail because this side closed the socket end quietly: the scripts closed it, or its loss
    // has been reported already.
    if (!socket->Close()) return;
    L::LogError(std::string("ClientSocket.SendCallback: ") + error->what());
    Failure(socket, ConnectionLost);
}

void ClientSocket::Failure(const std::shared_ptr<TcpSocket>& socket, int code) {
    if (!_isConnect) return;
    if (CurrentSocket() != socket) return;
    AddEvent(code);
}

void ClientSocket::AddEvent(int code) {
    // A code that is already waiting is not queued twice, so a send and a receive failing on the
    // same loss give one ConnectionLost until Run takes it.
    std::lock_guard<std::mutex> lock(EventLocker);
    if (std::find(_eventList.begin(), _eventList.end(), code) == _eventList.end()) _eventList.push_back(code);
}

void ClientSocket::Closed() {
    _isConnect = false;
    if (auto socket = CurrentSocket()) socket->Close();
    {
        std::lock_guard<std::mutex> lock(RecLocker);
        ++recCloses_;
    }
    recRoom_.notify_all();
}

void ClientSocket::OnDestroy() {
    _isConnect = false;
    if (auto socket = CurrentSocket()) socket->Close();
    _luaDispatchEvent = nullptr;
    _luaSocketEvent = nullptr;
    {
        std::lock_guard<std::mutex> lock(RecLocker);
        _recMsgList.clear();
        recMsgBytes_ = 0;
        ++recDestroys_;  // receive threads waiting for room drop what they hold
    }
    recRoom_.notify_all();
    std::lock_guard<std::mutex> lock(SendLocker);
    _sendMsgIndex = 0;
    _sendMsgList.clear();
    _sendPriorityMsgList.clear();
}

void ClientSocket::Send(int64_t ul, int protoId, Bytes bytes) {
    std::lock_guard<std::mutex> lock(SendLocker);
    _sendMsgList.emplace_back(ul, protoId, std::move(bytes));
}

void ClientSocket::SendPriority(int64_t ul, int protoId, Bytes bytes) {
    std::lock_guard<std::mutex> lock(SendLocker);
    _sendPriorityMsgList.emplace_back(ul, protoId, std::move(bytes));
}

void ClientSocket::IsSuspendSend(bool isSuspend) {
    std::lock_guard<std::mutex> lock(SendLocker);
    _isSuspendSend = isSuspend;
}

// The send index shifts by the number of removed messages. With 5, 6, 7, 8 queued and index 3,
// acknowledging 6 removes two and leaves 7, 8 with index 1, so 8 is still next. When the
// acknowledged message lies beyond the send position, the index stops at 0.
void ClientSocket::ProtoClean(int64_t count) {
    std::lock_guard<std::mutex> lock(SendLocker);
    if (count == 0) {
        _sendMsgList.clear();
        _sendMsgIndex = 0;
        return;
    }
    auto it = std::find_if(_sendMsgList.begin(), _sendMsgList.end(),
                           [&](const SendProtoMsg& m) { return m.UlSn() == count; });
    if (it == _sendMsgList.end()) return;
    const int removed = static_cast<int>(it - _sendMsgList.begin()) + 1;
    _sendMsgList.erase(_sendMsgList.begin(), it + 1);
    _sendMsgIndex = std::max(0, _sendMsgIndex - removed);
}

void ClientSocket::ProtoCount(int64_t count) {
    L::Log("ProtoCount " + std::to_string(count));
    std::lock_guard<std::mutex> lock(SendLocker);
    auto it = std::find_if(_sendMsgList.begin(), _sendMsgList.end(),
                           [&](const SendProtoMsg& m) { return m.UlSn() == count; });
    // With 5, 6, 7 queued, a count of 5 sets the index to 1 and 6 goes out next. Nothing is
    // removed.
    if (it != _sendMsgList.end()) _sendMsgIndex = static_cast<int>(it - _sendMsgList.begin()) + 1;
}

void ClientSocket::ReconnectionReviseProto(std::vector<int64_t> list) {
    std::lock_guard<std::mutex> lock(SendLocker);
    _reconnectionReviseProto = std::move(list);
}

// Since ul rises with each kept message, it is both the last number given and the bound for the
// next one. From ul 10, with 13 in the drop list, the queue 9, 12, 13, 15 becomes 11, 12: 9 is too
// low, 12 turns into 11, 13 is dropped and 15 turns into 12, which is returned. A repeated number
// can fall to the rising bound: of two messages numbered 11, the second is dropped.
int64_t ClientSocket::ReconnectionRevise(int64_t ul) {
    std::lock_guard<std::mutex> lock(SendLocker);
    try {
        // The new list is built from copies and swapped in at the end, so an exception midway
        // leaves the queue and the send index as they were.
        std::vector<SendProtoMsg> revised;
        revised.reserve(_sendMsgList.size());
        for (const SendProtoMsg& msg : _sendMsgList) {
            const int64_t sn = msg.UlSn();
            if (sn == 0 || sn <= ul) continue;
            if (std::find(_reconnectionReviseProto.begin(), _reconnectionReviseProto.end(), sn) !=
                _reconnectionReviseProto.end())
                continue;
            revised.push_back(msg);
            revised.back().SetUlSn(++ul);
        }
        _sendMsgList = std::move(revised);
        _sendMsgIndex = 0;
        return ul;
    } catch (const std::exception& e) {
        kestrel::Debug::LogException(e);
        return 0;
    }
}

void ClientSocket::Run() {
    // 1. Connection events, every third frame.
    if (++_lsEventFrame >= kEventFrames) {
        _lsEventFrame = 0;
        {
            std::lock_guard<std::mutex> lock(EventLocker);
            const size_t n = std::min(_eventList.size(), static_cast<size_t>(kEventsPerDelivery));
            _lsEventList.assign(_eventList.begin(), _eventList.begin() + static_cast<std::ptrdiff_t>(n));
            _eventList.erase(_eventList.begin(), _eventList.begin() + static_cast<std::ptrdiff_t>(n));
        }
        ClearOnExit<std::vector<int>> clear{_lsEventList};
        for (int code : _lsEventList)
            if (_luaSocketEvent) _luaSocketEvent(code);
    }

    // 2. Received messages, at most 50 a frame.
    _lsRecMsgList.clear();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(RecLocker);
        const size_t n = std::min(_recMsgList.size(), kMessagesPerFrame);
        for (size_t i = 0; i < n; ++i) {
            recMsgBytes_ -= kFrameHeader + _recMsgList.front().BodySize();
            _lsRecMsgList.push_back(std::move(_recMsgList.front()));
            _recMsgList.pop_front();
        }
        wake = n > 0 && receiveWaiting_ > 0;
    }
    if (wake) recRoom_.notify_all();
    {
        ClearOnExit<std::vector<ReceiveProtoMsg>> clear{_lsRecMsgList};
        for (const ReceiveProtoMsg& msg : _lsRecMsgList) {
            try {
                if (_luaDispatchEvent) _luaDispatchEvent(msg.DlSn(), msg.ProtoId(), msg.body());
            } catch (const std::exception& e) {
                kestrel::Debug::LogException(e);
            } catch (...) {
                kestrel::Debug::LogError("ClientSocket.Run: the message handler raised an unknown error");
            }
        }
    }

    // 3. The send pass: the priority messages, then up to kMessagesPerFrame from the send position,
    // go out in that order as one write.
    if (!_isConnect) return;
    std::lock_guard<std::mutex> lock(SendLocker);
    const std::shared_ptr<TcpSocket> socket = CurrentSocket();
    const bool up = socket && socket->connected();
    Bytes out;
    for (const SendProtoMsg& msg : std::exchange(_sendPriorityMsgList, {}))
        if (up) AppendFrame(out, msg);  // dropped either way
    if (!up) return;
    const size_t start = static_cast<size_t>(std::max(_sendMsgIndex, 0));
    if (!_isSuspendSend && start < _sendMsgList.size()) {
        // Messages numbered 0 are not kept for resending: they leave the queue once written.
        const size_t end = std::min(_sendMsgList.size(), start + kMessagesPerFrame);
        size_t kept = start;
        for (size_t i = start; i < end; ++i) {
            AppendFrame(out, _sendMsgList[i]);
            if (_sendMsgList[i].UlSn() != 0) {
                if (kept != i) _sendMsgList[kept] = std::move(_sendMsgList[i]);
                ++kept;
            }
        }
        _sendMsgList.erase(_sendMsgList.begin() + static_cast<std::ptrdiff_t>(kept),
                           _sendMsgList.begin() + static_cast<std::ptrdiff_t>(end));
        _sendMsgIndex = static_cast<int>(kept);
    }
    if (out.empty()) return;
    try {
        // Written at once where the socket has room; a failure comes back on a worker thread.
        socket->Send(std::move(out),
                     [this, socket](const SocketError* error) { SendCallback(socket, error); });
    } catch (const std::exception& e) {
        kestrel::Debug::LogException(e);
    }
}

void ClientSocket::AppendFrame(Bytes& out, const SendProtoMsg& msg) {
    try {
        msg.AppendSendStream(out);
    } catch (const std::exception& e) {
        kestrel::Debug::LogException(e);  // this message only; the others still go out
    }
}

void ClientSocket::LogBytes(const Bytes& bytes) {
    std::string line;
    // A byte takes at most three decimal digits.
    line.reserve(bytes.size() * 3);
    for (uint8_t b : bytes)
        line += std::to_string(b);
    L::LogError(line);
}

int32_t ClientSocket::ReadBytes(std::span<const uint8_t> bytes, int offset, int count) {
    return ReceiveProtoMsg::ReadBytesInt(bytes, offset, count);
}

ClientSocket::QueueState ClientSocket::Queues() const {
    QueueState q;
    {
        std::lock_guard<std::mutex> lock(SendLocker);
        q.sendMsgList = _sendMsgList;
        q.sendPriorityMsgList = _sendPriorityMsgList;
        q.sendMsgIndex = _sendMsgIndex;
    }
    {
        std::lock_guard<std::mutex> lock(RecLocker);
        q.recMsgCount = _recMsgList.size();
        q.recMsgBytes = recMsgBytes_;
        q.receiveWaiting = receiveWaiting_;
    }
    std::lock_guard<std::mutex> lock(EventLocker);
    q.eventList = _eventList;
    return q;
}

void ClientSocket::ApplySettings(const kestrel::SettingsSection& section) {
    int32_t maxFrame = MaxFrameLength;
    int32_t sendTimeout = SendTimeoutMs;
    int32_t receiveTimeout = ReceiveTimeoutMs;
    int32_t queueBytes = MaxReceiveQueueBytes;
    int32_t queueMessages = MaxReceiveQueueMessages;
    auto atLeast = [](int32_t lowest) {
        return [lowest](const rapidjson::Value& v) -> std::optional<int32_t> {
            if (!v.IsInt() || v.GetInt() < lowest) return std::nullopt;
            return v.GetInt();
        };
    };
    kestrel::SettingsBinder b;
    b.Bind<int32_t>("MaxFrameLength", &maxFrame, "an integer of at least 10",
                    atLeast(FrameParser::kHeaderLength));
    b.Bind<int32_t>("SendTimeoutMs", &sendTimeout, "a positive integer (milliseconds)", atLeast(1));
    b.Bind<int32_t>("ReceiveTimeoutMs", &receiveTimeout, "a positive integer (milliseconds)", atLeast(1));
    b.Bind<int32_t>("MaxReceiveQueueBytes", &queueBytes, "a positive integer (bytes)", atLeast(1));
    b.Bind<int32_t>("MaxReceiveQueueMessages", &queueMessages, "a positive integer (messages)", atLeast(1));
    b.Apply(section);
    MaxFrameLength = maxFrame;
    MaxReceiveQueueBytes = queueBytes;
    MaxReceiveQueueMessages = queueMessages;
    SendTimeoutMs = sendTimeout;
    ReceiveTimeoutMs = receiveTimeout;
}

}  // namespace ardenvale
