#pragma once
// The client's one framed TCP connection to the game server (ServerConfig::Ip and Port).
//
// The scripts own the protocol: they pick sequence numbers and message ids, encode bodies, and decide
// when to connect and resend. This class moves frames. A background thread per connection reads
// frames into the receive queue; once a frame, Run() delivers connection events and received
// messages to the two script handlers and sends what is queued. Messages sent with a non-zero
// sequence number stay in the normal queue until ProtoClean acknowledges them, so that they can be
// renumbered and sent again after a reconnection.
//
// The receive queue is bounded in messages and bytes: while it is full the receive thread stops
// reading, so the server's sends wait on TCP instead of the client's memory growing; Run() makes
// room as it dispatches. A connection reported lost (event 2) is closed at once; what is still
// queued for sending waits for the next connection.
//
// Threads: every public operation is for the main thread. The receive thread and the socket worker
// threads (connect and send completions) only touch the queues under RecLocker, SendLocker and
// EventLocker. The handlers are always called on the main thread with no lock held.
//
// Lifetime: a process-wide singleton made by GetInstance and never destroyed (threads of earlier
// connections may still be ending).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Events.h"
#include "net/ProtoMsg.h"

namespace kestrel {
class SettingsSection;
class TcpSocket;
class SocketError;
}  // namespace kestrel

namespace ardenvale {

/// A received message for the scripts: (sequence number, message id, body). The body is a view into
/// the receive buffer, valid during the call only (a script receives its own copy as a string).
using SocketDispatchEvent = std::function<void(int64_t ul, int protoId, std::span<const uint8_t> bytes)>;

class ClientSocket {
public:
    /// Connection event codes given to the event handler.
    enum EventCode { Connected = 0, ConnectFailed = 1, ConnectionLost = 2 };

    /// Limits from the "ClientSocket" settings section (see ApplySettings).
    static inline int32_t MaxFrameLength = 16 * 1024 * 1024;
    static inline int SendTimeoutMs = 10000;
    static inline int ReceiveTimeoutMs = 30000;
    /// Bounds of the receive queue: frame bytes (10 + body each) and messages. A message that does not
    /// fit waits on the receive thread, which reads nothing meanwhile; one larger than the byte bound
    /// goes into an empty queue. A connection takes the values current when it is made.
    static inline int32_t MaxReceiveQueueBytes = 16 * 1024 * 1024;
    static inline int32_t MaxReceiveQueueMessages = 20000;

    /// The singleton, made on first use.
    static ClientSocket* GetInstance();
    /// Throws SingletonError when the singleton exists already. Use GetInstance.
    ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    /// Stores the handler of received messages and the handler of connection events.
    void LuaDispatchEvent(SocketDispatchEvent dispatch, EventWithInt evt);

    /// Opens a new socket to ServerConfig::Ip:Port and connects asynchronously, giving up after
    /// SendTimeoutMs (the send time-out bounds the connect). The earlier socket is replaced, not
    /// closed; its later failures are ignored. Event 0 follows on success; event 1 on failure, but
    /// only while an earlier connection's flag is still set. Throws kestrel::SocketError when no
    /// socket can be made.
    void Connect();
    /// Clears the connected flag and closes the current socket. The queues stay.
    void Closed();
    /// Closes, drops both handlers and empties the receive queue and both send queues.
    void OnDestroy();

    /// Queues a message for the normal queue's next send pass. The body is taken over.
    void Send(int64_t ul, int protoId, Bytes bytes);
    /// Queues a message for the priority queue, sent first on the next pass and then dropped.
    void SendPriority(int64_t ul, int protoId, Bytes bytes);
    /// While set, the normal queue is held back; the priority queue still goes out.
    void IsSuspendSend(bool isSuspend);

    /// Acknowledges: 0 empties the normal queue; otherwise drops the first message numbered `count`
    /// and everything before it. No such message: no change.
    void ProtoClean(int64_t count);
    /// Moves the send position just after the first message numbered `count`, so the messages after
    /// it are sent again. No such message: no change.
    void ProtoCount(int64_t count);
    /// The sequence numbers that ReconnectionRevise drops.
    void ReconnectionReviseProto(std::vector<int64_t> list);
    /// Renumbers the kept messages from `ul` + 1, dropping those numbered 0, not above `ul`, or in
    /// the ReconnectionReviseProto list, and rewinds the send position. Returns the last number given
    /// (`ul` when none was kept), or 0 when renumbering failed (the queue is then unchanged).
    int64_t ReconnectionRevise(int64_t ul);

    /// Once a frame: connection events (every third call, at most 10), then at most 50 received
    /// messages, then the send pass. An exception from the event handler propagates; one from the
    /// message handler is logged and dispatch goes on.
    void Run();

    /// One error-log line made of the decimal value of every byte, with no separator.
    static void LogBytes(const Bytes& bytes);
    /// Same as ReceiveProtoMsg::ReadBytesInt.
    static int32_t ReadBytes(std::span<const uint8_t> bytes, int offset, int count);

    /// Applies the "ClientSocket" settings section: "MaxFrameLength" (bytes after the length field,
    /// at least 10), "SendTimeoutMs", "ReceiveTimeoutMs", "MaxReceiveQueueBytes" and
    /// "MaxReceiveQueueMessages" (above 0). Throws kestrel::SettingsError naming every bad setting;
    /// on error nothing changes.
    static void ApplySettings(const kestrel::SettingsSection& section);

    /// A copy of the queues, taken under their locks. For tools and tests.
    struct QueueState {
        std::vector<SendProtoMsg> sendMsgList;
        std::vector<SendProtoMsg> sendPriorityMsgList;
        int sendMsgIndex = 0;
        size_t recMsgCount = 0;
        size_t recMsgBytes = 0;
        int receiveWaiting = 0;  // receive threads waiting for room in the receive queue
        std::vector<int> eventList;
    };
    QueueState Queues() const;
    bool isConnect() const { return _isConnect.load(); }

    static inline std::mutex& RecLocker = *new std::mutex();
    static inline std::mutex& SendLocker = *new std::mutex();
    static inline std::mutex& EventLocker = *new std::mutex();

private:
    ~ClientSocket() = default;  // never destroyed

    std::shared_ptr<kestrel::TcpSocket> CurrentSocket() const;
    void ConnectCallback(const std::shared_ptr<kestrel::TcpSocket>& socket,
                         const kestrel::SocketError* error);
    void ReceiveSorket(std::shared_ptr<kestrel::TcpSocket> socket);
    struct QueueBounds {
        size_t bytes;
        size_t messages;
    };
    /// Moves `batch`, read from `socket`, into the receive queue in order, waiting while it is full.
    /// Returns false, with the rest of `batch` dropped, when OnDestroy came meanwhile, or Closed and
    /// `socket` is closed.
    bool QueueReceived(const kestrel::TcpSocket& socket, std::vector<ReceiveProtoMsg>& batch,
                       const QueueBounds& bounds);
    void SendCallback(const std::shared_ptr<kestrel::TcpSocket>& socket, const kestrel::SocketError* error);
    /// Raises event `code` when the connection is up and `socket` is still the current one.
    void Failure(const std::shared_ptr<kestrel::TcpSocket>& socket, int code);
    void AddEvent(int code);
    /// Appends the message's frame to the pass's write; a message that cannot be framed is logged
    /// and left out.
    static void AppendFrame(Bytes& out, const SendProtoMsg& msg);

    static inline ClientSocket* _instance = nullptr;

    SocketDispatchEvent _luaDispatchEvent;
    EventWithInt _luaSocketEvent;
    std::deque<ReceiveProtoMsg> _recMsgList;
    size_t recMsgBytes_ = 0;           // frame bytes in _recMsgList; under RecLocker
    int receiveWaiting_ = 0;           // receive threads waiting for room; under RecLocker
    uint64_t recCloses_ = 0;           // counts Closed calls; under RecLocker
    uint64_t recDestroys_ = 0;         // counts OnDestroy calls; under RecLocker
    std::condition_variable recRoom_;  // room in _recMsgList, or OnDestroy
    std::vector<SendProtoMsg> _sendMsgList;
    std::vector<SendProtoMsg> _sendPriorityMsgList;
    std::vector<int64_t> _reconnectionReviseProto;
    int _sendMsgIndex = 0;
    std::vector<int> _eventList;
    std::shared_ptr<kestrel::TcpSocket> _socket;
    std::atomic<bool> _isConnect{false};
    bool _isSuspendSend = false;
    std::vector<int> _lsEventList;
    int _lsEventFrame = 0;
    std::vector<ReceiveProtoMsg> _lsRecMsgList;

    mutable std::mutex socketLock_;  // guards _socket, read by the completions
};

}  // namespace ardenvale
