/*
 * Turns each reported error into one JSON line appended to a file, and parses those lines back
 * into records. Ordinary reports and uncaught exceptions meet in Append; the latter arrive through
 * a terminate handler, which takes no arguments and so finds its reporter in a global pointer. A
 * mutex in the reporter serialises its file access, and a separate lock guards the process-wide
 * current reporter. Terminations are recorded once EnableExceptionHandler has run; neither kind of
 * report depends on Init.
 */
#include "engine/sdk/CrashReporter.h"

#include <cxxabi.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"
#include "engine/io/Path.h"
#include "engine/sdk/NativeCrashHandler.h"

namespace kestrel {

namespace {

std::atomic<FileCrashReporter*> gHandlerOwner{nullptr};
// The handler that was in place before ours. It is kept when one reporter takes over from another,
// so the last owner can put it back.
std::terminate_handler gPreviousHandler = nullptr;

std::string UtcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part below a second: 1714555812345 ms since the epoch gives 345.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

void WriteString(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const std::string& value) {
    w.Key(key);
    // The explicit length keeps a value with an embedded NUL whole.
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// True for a file ending in a cut-off line such as {"ti, false when the last byte is a newline.
// Opening at the end makes tellg the file size, so a missing or empty file gives false before the
// seek to the last byte.
bool EndsInsideALine(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    char last = 0;
    return in.get(last) && last != '\n';
}

// A missing or non-string member reads as empty, so an incomplete object still yields a record.
std::string StringMember(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::string CurrentExceptionTypeName() {
    std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown exception";
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below. When demangling fails the
    // mangled name is used.
    char* d = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : type->name();
    std::free(d);
    return name;
}

}  // namespace

void NullCrashReporter::Init(const std::string& appId) {
    if (appId.empty()) throw std::invalid_argument("crash reporter: the application id is empty");
    initialized_ = true;
}

FileCrashReporter::FileCrashReporter(std::string filePath) : path_(std::move(filePath)) {}

FileCrashReporter::~FileCrashReporter() {
    FileCrashReporter* self = this;
    // Only the current owner restores the old handler. If another reporter has taken over, the
    // exchange fails and the handler stays for that one.
    if (gHandlerOwner.compare_exchange_strong(self, nullptr)) std::set_terminate(gPreviousHandler);
}

void FileCrashReporter::Init(const std::string& appId) {
    if (appId.empty()) throw std::invalid_argument("crash reporter: the application id is empty");
    std::lock_guard lock(mutex_);
    appId_ = appId;
    initialized_ = true;
}

bool FileCrashReporter::initialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void FileCrashReporter::EnableExceptionHandler() {
    std::lock_guard lock(mutex_);
    if (handlerInstalled_) return;
    handlerInstalled_ = true;
    FileCrashReporter* previousOwner = gHandlerOwner.exchange(this);
    std::terminate_handler previous = std::set_terminate(&FileCrashReporter::OnTerminate);
    // With a previous owner, saving our own handler here would make OnTerminate call itself
    // without end.
    if (!previousOwner) gPreviousHandler = previous;  // else `previous` is our own handler
}

void FileCrashReporter::OnTerminate() {
    static std::atomic<bool> entered{false};
    // The first entry alone writes a report; a later one, such as a termination raised while
    // reporting, goes straight on to the previous handler.
    if (!entered.exchange(true)) {
        if (FileCrashReporter* self = gHandlerOwner.load()) {
            std::string name = "std::terminate";
            std::string message = "terminate called without an active exception";
            // Null when std::terminate was called with no exception in flight; the two defaults
            // above then stand.
            if (std::exception_ptr e = std::current_exception()) {
                name = CurrentExceptionTypeName();
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    message = ex.what();
                } catch (...) {
                    message = "an exception not derived from std::exception";
                }
            }
            try {
                // The note is made only if the line was kept; after a failed append the signal
                // handler may still report the abort.
                if (self->Append(name, message, Debug::StackText(), true))
                    NativeCrashHandler::NoteTerminationReported();  // the abort below is this report
            } catch (...) {
            }
        }
    }
    if (gPreviousHandler) gPreviousHandler();  // the runtime's own message, then abort
    std::abort();
}

bool FileCrashReporter::ReportException(const std::string& name, const std::string& message,
                                        const std::string& stack) {
    return Append(name, message, stack, false);
}

bool FileCrashReporter::Append(const std::string& name, const std::string& message, const std::string& stack,
                               bool uncaught) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    WriteString(w, "time", UtcNow());
    WriteString(w, "name", name);
    WriteString(w, "message", message);
    WriteString(w, "stack", stack);
    w.Key("uncaught");
    w.Bool(uncaught);
    w.EndObject();
    std::string line(buffer.GetString(), buffer.GetSize());
    line += '\n';

    // The lock spans the last-byte check and the append, so no other thread using this reporter
    // can write between them. The line was built before it to keep the hold short.
    std::lock_guard lock(mutex_);
    try {
        std::string dir = Path::DirectoryName(path_);
        if (!dir.empty() && !File::DirectoryExists(dir)) File::CreateDirectories(dir);
        // A process that died inside a write left a partial last line: the report starts a line of
        // its own instead of being glued to it (and lost with it).
        if (EndsInsideALine(path_)) line.insert(line.begin(), '\n');
        File::AppendAllText(path_, line);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash reporter: a report is lost: %s\n", e.what());
        return false;
    }
}

std::vector<CrashReportRecord> FileCrashReporter::Reports() const {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (!File::Exists(path_)) return {};
        text = File::ReadAllText(path_);
    }
    std::vector<CrashReportRecord> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        rapidjson::Document doc;
        bool bad =
            ParseJson<rapidjson::kParseDefaultFlags>(doc, std::string_view(text).substr(start, end - start))
                .has_value();
        // Advancing before the checks lets a skipped line continue without looping forever. For
        // "ab\ncd" start goes 0, 3, then 6, past the size of 5, which ends the loop.
        start = end + 1;
        if (bad || !doc.IsObject()) continue;
        CrashReportRecord r;
        r.time = StringMember(doc, "time");
        r.name = StringMember(doc, "name");
        r.message = StringMember(doc, "message");
        r.stack = StringMember(doc, "stack");
        auto u = doc.FindMember("uncaught");
        r.uncaught = u != doc.MemberEnd() && u->value.IsBool() && u->value.GetBool();
        out.push_back(std::move(r));
    }
    return out;
}

// ---- CrashReport

namespace {

struct Slot {
    std::mutex mutex;
    // Never null, since Set substitutes a null reporter; Get dereferences it unchecked.
    std::shared_ptr<CrashReporter> current = std::make_shared<NullCrashReporter>();
    std::vector<std::shared_ptr<CrashReporter>> retired;  // a caller on another thread may still use one
};

Slot& TheSlot() {
    static Slot* s = new Slot();  // never destroyed: reports may come during static destruction
    return *s;
}

}  // namespace

void CrashReport::Set(std::shared_ptr<CrashReporter> reporter) {
    auto& s = TheSlot();
    std::lock_guard lock(s.mutex);
    // A retired reporter is not destroyed, so a terminate handler it installed stays active until
    // another reporter enables its own.
    s.retired.push_back(std::move(s.current));
    s.current = reporter ? std::move(reporter) : std::make_shared<NullCrashReporter>();
}

CrashReporter& CrashReport::Get() {
    auto& s = TheSlot();
    std::lock_guard lock(s.mutex);
    // The reference outlives the lock because Set moves the old reporter to the retired list
    // instead of releasing it.
    return *s.current;
}

}  // namespace kestrel
