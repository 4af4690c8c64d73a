#include "engine/io/File.h"

#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "engine/io/Path.h"

namespace kestrel {

namespace fs = std::filesystem;

namespace {

/// Beyond this many files a flush syncs their file systems as a whole.
constexpr size_t kSyncFilesOneByOne = 8;

std::string Reason(int error) {
    return std::strerror(error);
}

/// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    /// Closes now and reports the result (a deferred write error can surface here).
    int Close() {
        int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/// Writes everything; returns 0 or the errno of the failure.
int WriteFully(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::string ParentOf(const std::string& path) {
    std::string dir = Path::DirectoryName(path);
    return dir.empty() ? "." : dir;
}

void SyncDirectory(const std::string& dir) {
    int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw IoError("cannot open directory", dir, Reason(errno));
    Fd guard(fd);
    if (::fsync(fd) != 0 && errno != EINVAL)  // some file systems cannot sync a directory
        throw IoError("cannot flush directory", dir, Reason(errno));
}

}  // namespace

namespace {

/// Reads a regular file (or a pipe) piece by piece; `sized` learns the size of a regular file first.
void ReadEach(const std::string& path, const std::function<void(size_t)>& sized,
              const std::function<void(std::span<const uint8_t>)>& piece) {
    int fd = OpenRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) throw IoError("cannot read", path, Reason(errno));
    Fd guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IoError("cannot read", path, Reason(errno));
    if (S_ISDIR(st.st_mode)) throw IoError("cannot read", path, "is a directory");
    if (sized && S_ISREG(st.st_mode) && st.st_size > 0) sized(static_cast<size_t>(st.st_size));
    uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoError("cannot read", path, Reason(errno));
        }
        if (n == 0) break;
        piece(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    }
}

}  // namespace

std::vector<uint8_t> File::ReadAllBytes(const std::string& path) {
    std::vector<uint8_t> out;
    ReadEach(
        path, [&](size_t size) { out.reserve(size); },
        [&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
    return out;
}

void File::ReadPieces(const std::string& path, const std::function<void(std::span<const uint8_t>)>& piece) {
    ReadEach(path, nullptr, piece);
}

std::string File::ReadAllText(const std::string& path) {
    auto bytes = ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

namespace {

/// The writer's process id of an atomic-write temporary name ".<name>.tmp-<pid>-<n>", or 0.
long LeftoverPid(const std::string& fileName) {
    if (fileName.empty() || fileName[0] != '.') return 0;
    auto at = fileName.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return 0;
    std::string rest = fileName.substr(at + 5);
    auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= rest.size()) return 0;
    std::string pid = rest.substr(0, dash), n = rest.substr(dash + 1);
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        n.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return 0;
    return std::stol(pid);
}

}  // namespace

size_t File::RemoveAtomicLeftovers(const std::string& directory) {
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) return 0;
    size_t removed = 0;
    for (auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        long pid = LeftoverPid(entry.path().filename().string());
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // the writer still runs
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

namespace {

std::atomic<unsigned> g_tempCounter{0};

/// Starts writing the file's data to the disk without waiting, so that a later SyncFileSystem
/// finds little left to do. Advisory: a system that refuses changes nothing.
void StartWriteback(int fd) {
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

/// A fresh hidden temporary name beside `path`: ".<name>.tmp-<pid>-<n>".
std::string TempNameFor(const std::string& dir, const std::string& name) {
    return Path::Combine(dir, "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(g_tempCounter.fetch_add(1)));
}

/// Writes `bytes` into an unnamed file in `dir` and gives it the name `path` once it is whole: one
/// directory change for a new file, and nothing left behind by a crash. Returns false, having
/// changed nothing, where the system offers no unnamed files (then the caller uses a named
/// temporary file); throws IoError for a failure of the write itself.
bool WriteThroughUnnamedFile(const std::string& dir, const std::string& name, const std::string& path,
                             std::span<const uint8_t> bytes, FileSync sync) {
    int fd = OpenRetrying(dir.c_str(), O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        throw IoError("cannot write", path, Reason(errno));
    }
    Fd guard(fd);
    if (int e = WriteFully(fd, bytes.data(), bytes.size())) throw IoError("cannot write", path, Reason(e));
    if (sync == FileSync::Now && ::fsync(fd) != 0) throw IoError("cannot write", path, Reason(errno));
    if (sync == FileSync::Deferred) StartWriteback(fd);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) {
            if (errno == ENOENT && !File::DirectoryExists("/proc/self/fd")) return false;
            throw IoError("cannot write", path, Reason(errno));
        }
        // The file exists: link under a temporary name, then rename over it.
        std::string temp;
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            temp = TempNameFor(dir, name);
            linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!linked && errno != EEXIST) throw IoError("cannot write", path, Reason(errno));
        }
        if (!linked) throw IoError("cannot write", path, "no free temporary file name");
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            int e = errno;
            ::unlink(temp.c_str());
            throw IoError("cannot write", path, Reason(e));
        }
    }
    if (guard.Close() != 0) throw IoError("cannot write", path, Reason(errno));
    return true;
}

}  // namespace

void File::WriteAllBytesAtomic(const std::string& path, std::span<const uint8_t> bytes, FileSync sync) {
    const std::string dir = ParentOf(path);
    const std::string name = Path::FileName(path);
    if (name.empty()) throw IoError("cannot write", path, "the path names a directory");

    if (WriteThroughUnnamedFile(dir, name, path, bytes, sync)) {
        if (sync == FileSync::Now) SyncDirectory(dir);
        return;
    }

    // A named temporary file: hidden, in the same directory (so the rename stays on one file
    // system), created exclusively so two writers never share one.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempNameFor(dir, name);
        fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) throw IoError("cannot write", path, Reason(errno));
    }
    if (fd < 0) throw IoError("cannot write", path, "no free temporary file name");

    Fd guard(fd);
    auto fail = [&](int error) {
        guard.Close();
        ::unlink(temp.c_str());
        throw IoError("cannot write", path, Reason(error));
    };
    if (int e = WriteFully(fd, bytes.data(), bytes.size())) fail(e);
    if (sync == FileSync::Now && ::fsync(fd) != 0) fail(errno);
    if (sync == FileSync::Deferred) StartWriteback(fd);
    if (guard.Close() != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        throw IoError("cannot write", path, Reason(e));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        throw IoError("cannot write", path, Reason(e));
    }
    if (sync == FileSync::Now) SyncDirectory(dir);
}

void File::WriteAllTextAtomic(const std::string& path, std::string_view text, FileSync sync) {
    WriteAllBytesAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), sync);
}

void File::SyncFiles(const std::vector<std::string>& paths) {
    const std::set<std::string> unique(paths.begin(), paths.end());
    std::set<std::string> dirs;
    if (unique.size() > kSyncFilesOneByOne) {
        for (const std::string& path : unique)
            dirs.insert(ParentOf(path));
        // One flush of each file system instead of one per file: every flush of a file waits for
        // the device to empty its cache, which for thousands of small files costs far more than
        // writing them.
        std::set<dev_t> synced;
        for (const std::string& dir : dirs) {
            int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                throw IoError("cannot open directory", dir, Reason(errno));
            }
            Fd guard(fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0) throw IoError("cannot flush", dir, Reason(errno));
            if (!synced.insert(st.st_dev).second) continue;
            if (::syncfs(fd) != 0) throw IoError("cannot flush", dir, Reason(errno));
        }
        return;
    }
    for (const std::string& path : unique) {
        int fd = OpenRetrying(path.c_str(), O_RDONLY);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            throw IoError("cannot flush", path, Reason(errno));
        }
        Fd guard(fd);
        if (::fdatasync(fd) != 0) throw IoError("cannot flush", path, Reason(errno));
        dirs.insert(ParentOf(path));
    }
    for (const std::string& dir : dirs)
        SyncDirectory(dir);
}

void File::AppendAllText(const std::string& path, std::string_view text) {
    int fd = OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) throw IoError("cannot append to", path, Reason(errno));
    Fd guard(fd);
    if (int e = WriteFully(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        throw IoError("cannot append to", path, Reason(e));
    if (::fsync(fd) != 0) throw IoError("cannot append to", path, Reason(errno));
    if (guard.Close() != 0) throw IoError("cannot append to", path, Reason(errno));
}

bool File::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t File::Length(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool File::DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void File::CreateDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw IoError("cannot create directory", path, ec.message());
    if (!DirectoryExists(path)) throw IoError("cannot create directory", path, "a file is in the way");
}

bool File::Delete(const std::string& path) {
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    if (ec) throw IoError("cannot delete", path, ec.message());
    return removed;
}

void File::Move(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw IoError("cannot move", from + " to " + to, Reason(errno));
}

std::vector<std::string> File::ListFiles(const std::string& directory, bool recursive) {
    std::vector<std::string> out;
    std::error_code ec;
    auto collect = [&](auto it) {
        for (auto end = decltype(it){}; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code typeError;
            if (it->is_regular_file(typeError)) out.push_back(it->path().string());
        }
    };
    if (recursive)
        collect(fs::recursive_directory_iterator(directory, ec));
    else
        collect(fs::directory_iterator(directory, ec));
    if (ec) throw IoError("cannot list", directory, ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kestrel
