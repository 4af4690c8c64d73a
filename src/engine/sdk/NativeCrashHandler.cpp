#include "engine/sdk/NativeCrashHandler.h"

#define UNW_LOCAL_ONLY
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace kestrel {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;

// Everything the handler touches exists before it runs.
char gPath[4096];
std::atomic<bool> gInstalled{false};
std::atomic<int> gState{0};  // 0 idle, 1 a thread is writing its report, 2 written
std::atomic<bool> gTerminationReported{false};
alignas(64) char gAltStack[256 * 1024];  // libunwind reads symbol tables on it: not a small stack
char gLine[128 * 1024];
std::once_flag gOnce;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

/// Appends to a fixed buffer, dropping what does not fit (callers check room() for whole frames).
class Out {
public:
    Out(char* buffer, size_t size) : begin_(buffer), p_(buffer), end_(buffer + size) {}
    void Char(char c) {
        if (p_ < end_) *p_++ = c;
    }
    void Raw(const char* s) {
        while (*s)
            Char(*s++);
    }
    /// A JSON string body: quotes, backslashes and control bytes escaped, other bytes above ASCII
    /// replaced (a symbol name is not known to be UTF-8).
    void Json(const char* s) {
        static const char hex[] = "0123456789abcdef";
        for (; *s; ++s) {
            unsigned char c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\') {
                Char('\\');
                Char(static_cast<char>(c));
            } else if (c == '\n') {
                Raw("\\n");
            } else if (c < 0x20) {
                Raw("\\u00");
                Char(hex[c >> 4]);
                Char(hex[c & 15]);
            } else {
                Char(c < 0x80 ? static_cast<char>(c) : '?');
            }
        }
    }
    void Dec(uint64_t v, int width = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = n; i < width; ++i)
            Char('0');
        while (n)
            Char(digits[--n]);
    }
    void Hex(uint64_t v) {
        static const char hex[] = "0123456789abcdef";
        char digits[20];
        int n = 0;
        do {
            digits[n++] = hex[v & 15];
            v >>= 4;
        } while (v);
        Raw("0x");
        while (n)
            Char(digits[--n]);
    }
    /// Keeps `reserve` bytes free from here on (for the end of the line).
    void Reserve(size_t reserve) { end_ -= reserve; }
    void Release(size_t reserve) { end_ += reserve; }
    size_t size() const { return static_cast<size_t>(p_ - begin_); }
    size_t room() const { return p_ < end_ ? static_cast<size_t>(end_ - p_) : 0; }

private:
    char* begin_;
    char* p_;
    char* end_;
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
    }
    return "signal";
}

const char* SignalMeaning(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "invalid memory access";
        case SIGABRT:
            return "abort";
        case SIGBUS:
            return "bus error";
        case SIGFPE:
            return "arithmetic fault";
        case SIGILL:
            return "illegal instruction";
    }
    return "fatal signal";
}

// UTC "2024-05-01T09:30:12.345Z" without the C library's time zone code (it locks).
void Time(Out& out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t secs = ts.tv_sec;
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    out.Dec(static_cast<uint64_t>(y), 4);
    out.Char('-');
    out.Dec(static_cast<uint64_t>(m), 2);
    out.Char('-');
    out.Dec(static_cast<uint64_t>(d), 2);
    out.Char('T');
    out.Dec(static_cast<uint64_t>(rem / 3600), 2);
    out.Char(':');
    out.Dec(static_cast<uint64_t>(rem / 60 % 60), 2);
    out.Char(':');
    out.Dec(static_cast<uint64_t>(rem % 60), 2);
    out.Char('.');
    out.Dec(static_cast<uint64_t>(ts.tv_nsec / 1000000), 3);
    out.Char('Z');
}

// "SIGSEGV: invalid memory access at 0x0 on thread 1234"
void Message(Out& out, int sig, const siginfo_t* info) {
    out.Raw(SignalName(sig));
    out.Raw(": ");
    out.Raw(SignalMeaning(sig));
    if (info && info->si_code <= 0) {  // sent by kill, tgkill, sigqueue or abort
        if (info->si_pid != getpid()) {
            out.Raw(", sent by process ");
            out.Dec(static_cast<uint64_t>(info->si_pid));
        }
    } else if (info && sig != SIGABRT) {
        out.Raw(" at ");
        out.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    out.Raw(" on thread ");
    out.Dec(static_cast<uint64_t>(syscall(SYS_gettid)));
}

// One frame a line, innermost first: "name+0xoffset", or the address where no symbol is known.
void Backtrace(Out& out, void* ucontext) {
    unw_cursor_t cursor;
    unw_context_t own;
    bool skipToSignalFrame = false;
    bool ready = false;
#if defined(__x86_64__)
    // On x86-64 the signal's context is libunwind's context: start at the faulting instruction.
    if (ucontext)
        ready = unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME) == 0;
#else
    (void)ucontext;
#endif
    if (!ready) {
        if (unw_getcontext(&own) != 0 || unw_init_local(&cursor, &own) != 0) return;
        skipToSignalFrame = ucontext != nullptr;  // the handler's own frames are not the crash
    }
    for (int frames = 0; frames < kMaxFrames;) {
        if (skipToSignalFrame) {
            if (unw_is_signal_frame(&cursor) > 0) skipToSignalFrame = false;
        } else {
            char name[512];
            unw_word_t offset = 0;
            int rc = unw_get_proc_name(&cursor, name, sizeof name, &offset);
            const bool named = rc == 0 || rc == -UNW_ENOMEM;  // ENOMEM: the name was cut to the buffer
            if (named) name[sizeof name - 1] = '\0';
            // Whole frames only: half an escape would spoil the line.
            if (out.room() < (named ? std::strlen(name) * 6 : 0) + 48) break;
            if (named) {
                out.Json(name);
                out.Char('+');
                out.Hex(offset);
            } else {
                unw_word_t ip = 0;
                unw_get_reg(&cursor, UNW_REG_IP, &ip);
                out.Hex(ip);
            }
            out.Raw("\\n");
            ++frames;
        }
        if (unw_step(&cursor) <= 0) break;
    }
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void WriteReport(int sig, const siginfo_t* info, void* ucontext) {
    gLine[0] = '\n';  // written first when the file ends inside a line (a report cut short)
    char* const line = gLine + 1;
    Out out(line, sizeof gLine - 1);
    out.Raw("{\"time\":\"");
    Time(out);
    out.Raw("\",\"name\":\"");
    out.Raw(SignalName(sig));
    out.Raw("\",\"message\":\"");
    const size_t messageStart = out.size();
    Message(out, sig, info);
    const size_t messageEnd = out.size();
    out.Raw("\",\"stack\":\"");
    constexpr char kEnd[] = "\",\"uncaught\":true}\n";
    out.Reserve(sizeof kEnd);
    Backtrace(out, ucontext);
    out.Release(sizeof kEnd);
    out.Raw(kEnd);

    int fd = open(gPath, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char last = '\n';
        const off_t end = lseek(fd, 0, SEEK_END);
        if (end > 0 && lseek(fd, end - 1, SEEK_SET) == end - 1 && read(fd, &last, 1) != 1) last = '\n';
        // One write: O_APPEND keeps it whole beside other reports.
        if (last != '\n')
            WriteAll(fd, gLine, out.size() + 1);
        else
            WriteAll(fd, line, out.size());
        fsync(fd);
        close(fd);
    }
    // Then the console (SIGPIPE is held back while the handler runs: a closed pipe costs nothing).
    WriteAll(STDERR_FILENO, "fatal signal: ", 14);
    WriteAll(STDERR_FILENO, line + messageStart, messageEnd - messageStart);
    WriteAll(STDERR_FILENO, "\n", 1);
}

void EndWithDefaultAction(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Blocked while the handler runs; delivered with the default action as it returns. A fault
    // also comes back when its instruction runs again.
    raise(sig);
}

void OnCrashSignal(int sig, siginfo_t* info, void* ucontext) {
    int idle = 0;
    if (gState.compare_exchange_strong(idle, 1)) {
        if (!(sig == SIGABRT && gTerminationReported.load())) WriteReport(sig, info, ucontext);
        gState.store(2);
    } else {
        // Another thread is writing its report: let it finish (it ends the process), then end anyway.
        for (int i = 0; i < 500 && gState.load() == 1; ++i) {
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    EndWithDefaultAction(sig);
}

void GiveThreadAltStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // has one
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "sigaltstack");
}

// libunwind sets itself up on first use; that happens here, not in the handler.
void WarmUpUnwinder() {
    unw_set_caching_policy(unw_local_addr_space, UNW_CACHE_NONE);  // no cache lock in the handler
    Out out(gLine, sizeof gLine);
    Backtrace(out, nullptr);
}

}  // namespace

void NativeCrashHandler::Install(const std::string& reportFile) {
    if (reportFile.empty()) throw std::invalid_argument("crash handler: the report file path is empty");
    if (reportFile.size() >= sizeof gPath || reportFile.find('\0') != std::string::npos)
        throw std::invalid_argument("crash handler: unusable report file path " + reportFile);
    std::memcpy(gPath, reportFile.c_str(), reportFile.size() + 1);
    std::call_once(gOnce, [] {
        GiveThreadAltStack();
        WarmUpUnwinder();
        struct sigaction sa {};
        sa.sa_sigaction = &OnCrashSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int sig : kSignals)
            sigaddset(&sa.sa_mask, sig);  // a second fault in the handler ends it
        sigaddset(&sa.sa_mask, SIGPIPE);  // after the crash's own signal, being of a higher number
        for (int sig : kSignals)
            if (sigaction(sig, &sa, nullptr) != 0)
                throw std::system_error(errno, std::generic_category(), "crash handler: sigaction");
        gInstalled.store(true);
    });
}

void NativeCrashHandler::NoteTerminationReported() {
    gTerminationReported.store(true);
}

bool NativeCrashHandler::installed() {
    return gInstalled.load();
}

}  // namespace kestrel
