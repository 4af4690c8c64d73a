/*
 * Writes log messages to the console and a file, and passes them to registered receivers. Write is
 * the common path: under one mutex it formats the line for the sinks, then the main thread calls
 * the receivers at once, while other threads queue the message for DeliverQueued. The minimum type
 * filters the sinks only. Receivers run with the mutex released, since they may log themselves.
 */
#include "engine/core/Log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {

namespace {

struct Queued {
    LogType type;
    std::string message;
    std::string stack;
};

// The mutex guards all the other fields. mainThread starts as the thread that first reaches
// State() and holds until MarkMainThread replaces it.
struct LogState {
    std::mutex mutex;
    std::map<int, LogReceiver> receivers;
    int nextId = 1;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Queued> queued;
    FILE* file = nullptr;
    bool console = true;
    LogType minimum = LogType::Log;
    int depth = 0;  // receivers that log again
};

LogState& State() {
    static LogState* s = new LogState();  // lives past static destruction: threads may still log
    return *s;
}

// The enum's numbers do not follow severity (Error is 0, Log is 3), so types are ranked here.
// Error, Assert and Exception share the top rank.
int Severity(LogType t) {
    switch (t) {
        case LogType::Log:
            return 0;
        case LogType::Warning:
            return 1;
        default:
            return 2;
    }
}

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts of the stamp agree.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

void Deliver(const std::string& message, const std::string& stack, LogType type) {
    auto& s = State();
    // Copied because the mutex is not recursive: a receiver that logs, or adds or removes a
    // receiver, would otherwise lock it twice. One removed during the delivery can still get this
    // message.
    std::vector<LogReceiver> receivers;
    {
        std::lock_guard lock(s.mutex);
        // Depth counts deliveries in progress. A receiver that logs on every message nests four of
        // them (depth 0 to 3), and the fifth is dropped for receivers, after Write has dealt with
        // the sinks.
        if (s.depth > 3) return;  // a receiver that keeps logging about its own logging
        for (auto& [id, r] : s.receivers)
            receivers.push_back(r);
        ++s.depth;
    }
    for (auto& r : receivers) {
        try {
            r(message, stack, type);
        } catch (const std::exception& e) {
            // Goes straight to standard error, since logging it would call the failing receiver
            // again.
            std::fprintf(stderr, "log receiver failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "log receiver failed\n");
        }
    }
    std::lock_guard lock(State().mutex);
    --State().depth;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    // Reached only for a value outside the enum, such as one cast from an integer.
    return "Log";
}

void Debug::Write(LogType type, const std::string& message, const std::string& stack) {
    auto& s = State();
    bool main;
    {
        std::lock_guard lock(s.mutex);
        if (Severity(type) >= Severity(s.minimum) && (s.console || s.file)) {
            std::string line = Timestamp() + " " + LogTypeName(type) + ": " + message + "\n";
            if (type != LogType::Log && type != LogType::Warning && !stack.empty()) {
                line += stack;
                // Script tracebacks come without a final line break: the next entry starts a line.
                if (stack.back() != '\n') line += '\n';
            }
            // A single write under the mutex keeps lines from different threads whole.
            if (s.console) std::fwrite(line.data(), 1, line.size(), stderr);
            if (s.file) {
                std::fwrite(line.data(), 1, line.size(), s.file);
                // Flushed after each entry, so what was logged before a crash of the process is
                // already out of the buffer.
                std::fflush(s.file);
            }
        }
        main = std::this_thread::get_id() == s.mainThread;
        // Queued whatever the minimum type is, because receivers get every type.
        if (!main) s.queued.push_back({type, message, stack});
    }
    // Has to come after the lock is released, as Deliver takes the same mutex.
    if (main) Deliver(message, stack, type);
}

void Debug::Log(const std::string& message) {
    Write(LogType::Log, message, {});
}
void Debug::LogWarning(const std::string& message) {
    Write(LogType::Warning, message, {});
}
void Debug::LogError(const std::string& message) {
    // Frame 0 is StackText and frame 1 is this function, so skipping one more starts the text at
    // frame 2, the caller.
    Write(LogType::Error, message, StackText(1));
}
void Debug::LogAssertion(const std::string& message) {
    Write(LogType::Assert, message, StackText(1));
}
void Debug::LogException(const std::exception& e) {
    Write(LogType::Exception, e.what(), StackText(1));
}
void Debug::LogException(const std::string& message, const std::string& stack) {
    Write(LogType::Exception, message, stack);
}

int Debug::AddReceiver(LogReceiver receiver) {
    std::lock_guard lock(State().mutex);
    // Ids count up and Reset does not restart them, so an old id cannot remove a later receiver.
    int id = State().nextId++;
    State().receivers[id] = std::move(receiver);
    return id;
}

void Debug::RemoveReceiver(int id) {
    std::lock_guard lock(State().mutex);
    State().receivers.erase(id);
}

bool Debug::SetLogFile(const std::string& path, std::string* error) {
    std::lock_guard lock(State().mutex);
    auto& s = State();
    // The old file is closed before the new one is tried, so a failed open leaves no file sink. An
    // empty path only switches the file off.
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file) {
        if (error) *error = "cannot open log file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Debug::SetConsole(bool on) {
    std::lock_guard lock(State().mutex);
    State().console = on;
}

void Debug::SetMinimumType(LogType lowest) {
    std::lock_guard lock(State().mutex);
    State().minimum = lowest;
}

void Debug::MarkMainThread() {
    std::lock_guard lock(State().mutex);
    State().mainThread = std::this_thread::get_id();
}

bool Debug::IsMainThread() {
    std::lock_guard lock(State().mutex);
    return std::this_thread::get_id() == State().mainThread;
}

void Debug::DeliverQueued() {
    std::vector<Queued> q;
    {
        std::lock_guard lock(State().mutex);
        // The swap empties the queue in one step, so delivery runs unlocked. Messages queued
        // meanwhile wait for the next call.
        q.swap(State().queued);
    }
    for (auto& m : q)
        Deliver(m.message, m.stack, m.type);
}

std::string Debug::StackText(int skipFrames) {
    void* frames[48];
    int n = backtrace(frames, 48);
    std::string out;
    for (int i = 1 + skipFrames; i < n; ++i) {
        Dl_info info{};
        std::string name;
        if (dladdr(frames[i], &info) && info.dli_sname) {
            int status = 0;
            char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            // Names that do not demangle are used as they are. The demangled text is allocated
            // with malloc, hence the free, which accepts null.
            name = status == 0 && d ? d : info.dli_sname;
            std::free(d);
        } else if (info.dli_fname) {
            // Unexported frame: module and offset, stable across runs despite address randomisation.
            const char* base = std::strrchr(info.dli_fname, '/');
            char buf[64];
            std::snprintf(
                buf, sizeof buf, "+0x%zx",
                static_cast<size_t>(static_cast<char*>(frames[i]) - static_cast<char*>(info.dli_fbase)));
            // A frame at 0x7f1000001a30 in /opt/libcore.so loaded at 0x7f1000000000 becomes
            // "libcore.so+0x1a30".
            name = std::string(base ? base + 1 : info.dli_fname) + buf;
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", frames[i]);
            name = buf;
        }
        // The text ends at main, leaving out the start-up frames that called it. rfind at position
        // 0 is a prefix test.
        if (name.rfind("main", 0) == 0 || name == "__libc_start_call_main") {
            out += name + "\n";
            break;
        }
        out += name + "\n";
    }
    return out;
}

// Keeps the main thread mark and the id counter; everything else returns to its default.
void Debug::Reset() {
    std::lock_guard lock(State().mutex);
    auto& s = State();
    s.receivers.clear();
    s.queued.clear();
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.console = true;
    s.minimum = LogType::Log;
    s.depth = 0;
}

}  // namespace kestrel
