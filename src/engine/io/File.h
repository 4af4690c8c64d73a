#pragma once
// Whole-file reads and writes on plain paths (no "file://"; see Path::FromUrl). Failures throw
// IoError naming the path and the system's reason. Thread: any; concurrent writers of one path
// each replace the file whole, the last rename wins.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/IoError.h"

namespace kestrel {

/// How far an atomic replacement goes before it returns. `Now`: the new content and the rename are
/// on the disk (a power cut later keeps them). `Deferred`: the content is complete in the operating
/// system and renamed over the old file, so a crash of the process at any moment leaves the old or
/// the new file whole; reaching the disk is left to the system or a later SyncFiles, which makes a
/// long series of small replacements cheap.
enum class FileSync { Now, Deferred };

class File {
public:
    /// The file's bytes. Throws IoError when it is missing, a directory, or unreadable.
    static std::vector<uint8_t> ReadAllBytes(const std::string& path);
    static std::string ReadAllText(const std::string& path);

    /// Replaces the file with `bytes` so that a reader (or a restart after a power cut) sees either
    /// the old content or the new one, never a part: the bytes go to a temporary file in the same
    /// directory, are flushed to the disk, and the temporary file is renamed over `path`; then the
    /// directory itself is flushed. The directory must exist. On failure the old file is untouched,
    /// the temporary file is removed, and IoError is thrown.
    static void WriteAllBytesAtomic(const std::string& path, std::span<const uint8_t> bytes,
                                    FileSync sync = FileSync::Now);
    static void WriteAllTextAtomic(const std::string& path, std::string_view text,
                                   FileSync sync = FileSync::Now);
    /// Flushes the data of each file in `paths` to the disk, then each of their directories (so
    /// deferred replacements become durable). A path that no longer exists is skipped. A batch of
    /// more than a few files flushes their file systems as a whole instead (one wait for the device
    /// rather than one per file; whatever else is waiting to be written there goes too). Throws
    /// IoError when the system reports a failure.
    static void SyncFiles(const std::vector<std::string>& paths);
    /// Removes the temporary files that atomic writes of processes no longer running left in
    /// `directory` (a process killed mid-write); returns how many. A missing directory is none.
    static size_t RemoveAtomicLeftovers(const std::string& directory);

    /// Appends `text` with one write to the end of the file (created when missing) and flushes it to
    /// the disk. Concurrent appenders never interleave inside one call's text.
    static void AppendAllText(const std::string& path, std::string_view text);

    /// True for an existing regular file (after following links); false for a directory or nothing.
    static bool Exists(const std::string& path);
    static bool DirectoryExists(const std::string& path);
    /// The size in bytes of the regular file at `path` (after following links); -1 when there is none.
    static int64_t Length(const std::string& path);
    /// Reads the file from start to end in pieces of at most 64 KiB, handing each to `piece`, so a
    /// large file can be digested without holding it. Throws IoError as ReadAllBytes.
    static void ReadPieces(const std::string& path,
                           const std::function<void(std::span<const uint8_t>)>& piece);
    /// Creates the directory and its missing parents; an existing directory is fine.
    static void CreateDirectories(const std::string& path);
    /// Removes a file or an empty directory. Returns false when there was nothing to remove; throws
    /// IoError when it exists and cannot be removed.
    static bool Delete(const std::string& path);
    /// Renames `from` to `to`, replacing `to` when it is a file.
    static void Move(const std::string& from, const std::string& to);
    /// Paths (directory + "/" + name) of the regular files in `directory`, sorted by name; with
    /// `recursive`, of every file below it. Throws IoError when the directory cannot be listed.
    static std::vector<std::string> ListFiles(const std::string& directory, bool recursive = false);
};

}  // namespace kestrel
