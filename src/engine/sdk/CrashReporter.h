#pragma once
// The crash-report service: the client reports each distinct error once (name, message, stack), and
// on a real device the service's own handler reports a crash before the process dies.
//
// CrashReport holds the process-wide reporter. Until one is set it is a NullCrashReporter, which
// drops everything. The desktop uses FileCrashReporter, which keeps each report as one JSON line:
//
//   {"time":"2024-05-01T09:30:12.345Z","name":"...","message":"...","stack":"...","uncaught":false}
//
// Thread: any thread may report; Set runs on the main thread at start-up. A reporter that Set
// replaces stays alive until the process ends, so a report in flight on another thread is safe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel {

/// One report as read back.
struct CrashReportRecord {
    std::string time;  // UTC, ISO 8601 with milliseconds
    std::string name;
    std::string message;
    std::string stack;
    bool uncaught = false;  // reported by the exception handler just before the process ended
};

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    /// Starts the service for the application `appId` (a release setting). Throws
    /// std::invalid_argument for an empty id.
    virtual void Init(const std::string& appId) = 0;
    /// Reports uncaught exceptions (and other terminations) before the process aborts.
    virtual void EnableExceptionHandler() = 0;
    /// Records one report. Returns false when it could not be kept (the reason goes to standard
    /// error, not to the log, which would report it again).
    virtual bool ReportException(const std::string& name, const std::string& message,
                                 const std::string& stack) = 0;
    /// The reports kept so far, oldest first.
    virtual std::vector<CrashReportRecord> Reports() const = 0;
    virtual bool initialized() const = 0;
};

/// Drops every report.
class NullCrashReporter final : public CrashReporter {
public:
    void Init(const std::string& appId) override;
    void EnableExceptionHandler() override {}
    bool ReportException(const std::string&, const std::string&, const std::string&) override { return true; }
    std::vector<CrashReportRecord> Reports() const override { return {}; }
    bool initialized() const override { return initialized_; }

private:
    bool initialized_ = false;
};

/// Appends each report as one JSON line to a file, creating its directory when missing. Reports
/// made before Init are kept too (a desktop loses nothing); the application id is not written.
class FileCrashReporter final : public CrashReporter {
public:
    explicit FileCrashReporter(std::string filePath);
    ~FileCrashReporter() override;

    void Init(const std::string& appId) override;
    /// Desktop: installs a std::set_terminate handler that reports the uncaught exception (its type
    /// as the name, what() as the message, the stack where it was thrown) with "uncaught" set, then
    /// aborts. Installed once; the handler is removed when this reporter goes.
    void EnableExceptionHandler() override;
    bool ReportException(const std::string& name, const std::string& message,
                         const std::string& stack) override;
    /// Reads the file back. Lines that are not reports (a write cut short by a crash) are skipped.
    std::vector<CrashReportRecord> Reports() const override;
    bool initialized() const override;
    const std::string& appId() const { return appId_; }
    const std::string& filePath() const { return path_; }

private:
    bool Append(const std::string& name, const std::string& message, const std::string& stack, bool uncaught);
    static void OnTerminate();

    mutable std::mutex mutex_;
    std::string path_;
    std::string appId_;
    bool initialized_ = false;
    bool handlerInstalled_ = false;
};

class CrashReport {
public:
    /// Makes `reporter` the process-wide one; null restores the null reporter.
    static void Set(std::shared_ptr<CrashReporter> reporter);
    static CrashReporter& Get();
};

}  // namespace kestrel
