#pragma once
// Engine log: typed messages with a stack text, an optional file sink, and receivers.
// Thread: any thread may log. Receivers are called on the main thread only: a message logged on
// another thread is queued and delivered at the start of the next frame (Engine::Step).

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace kestrel {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

/// A receiver of every log message: (message, stack text, type).
using LogReceiver = std::function<void(const std::string& message, const std::string& stack, LogType type)>;

class Debug {
public:
    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
    static void LogAssertion(const std::string& message);
    static void LogException(const std::exception& e);
    /// Logs an exception whose stack is already known (a script traceback, say).
    static void LogException(const std::string& message, const std::string& stack);
    /// Runs `f`; whatever it throws is logged as an exception and goes no further. `what` names the
    /// callers' kind of code for throws that are not std::exception ("a tween callback").
    template <class F>
    static void Guarded(F&& f, const char* what) {
        try {
            f();
        } catch (const std::exception& e) {
            LogException(e);
        } catch (...) {
            LogException(std::string("unknown exception in ") + what, StackText(1));
        }
    }
    static void Write(LogType type, const std::string& message, const std::string& stack);

    /// Registers a receiver; returns an id for RemoveReceiver. Thread: main.
    static int AddReceiver(LogReceiver receiver);
    static void RemoveReceiver(int id);

    /// Also append every line to this file (empty: none). Thread: main, before logging starts.
    static bool SetLogFile(const std::string& path, std::string* error = nullptr);
    /// Echo to standard error (on by default).
    static void SetConsole(bool on);
    /// Lowest type echoed to the console and file; receivers always get everything.
    static void SetMinimumType(LogType lowest);

    /// The calling thread becomes the main thread (the engine calls this at start-up).
    static void MarkMainThread();
    static bool IsMainThread();
    /// Delivers messages queued by other threads. Called by the engine each frame.
    static void DeliverQueued();

    /// Text of the caller's stack, one frame a line, innermost first.
    static std::string StackText(int skipFrames = 0);
    /// Drops receivers, queued messages and sinks (test isolation).
    static void Reset();
};

}  // namespace kestrel
