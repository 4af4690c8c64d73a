#pragma once
// The persistent preference store: typed values under text keys, kept in one file of the data
// directory and surviving restarts.
//
// File: <directory>/prefs.json, written whole by atomic replace (File::WriteAllBytesAtomic):
//
//   {
//     "format": "kestrel-prefs",
//     "version": 1,
//     "entries": {
//       "UserAgreement": {"type": "int", "value": 1},
//       "Volume": {"type": "float", "value": 0.75},
//       "UserID": {"type": "string", "value": "10023"}
//     }
//   }
//
// Types are "int" (a 32-bit integer), "float" (a number; NaN and infinities as the bare words NaN,
// Infinity, -Infinity) and "string" (any bytes). A key read as a type other than the one it was
// stored as gives the default.
//
// The store is saved by Save(), at the end of every frame in which it changed (an engine hook after
// the frame), and by the host at shutdown (Save()). A store file that cannot be read or parsed, or
// that breaks the format above, is reported with one error log naming the file and the problem,
// moved aside to "<file>.corrupt" (replacing an older one), and replaced by an empty store: opening
// never fails and never throws. Values are never logged.
//
// Before Open the store lives in memory only; values set then are kept and win over the file.
// Thread: any thread may get and set; Open, Close and Save run on the main thread.

#include <string>

namespace kestrel {

class PlayerPrefs {
public:
    static constexpr const char* kFileName = "prefs.json";

    /// Uses <directory>/prefs.json from now on, creating the directory when missing. An open store
    /// is saved (when changed) and closed first.
    static void Open(const std::string& directory);
    /// Saves when changed, then forgets every value and the file (the state of a new process).
    static void Close();
    static bool isOpen();
    /// The store file; empty before Open.
    static std::string filePath();

    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    /// Writes the store when it changed since the last save. Returns false, after logging one error
    /// for a run of failures, when it cannot be written (it stays changed and is tried again at the
    /// end of the next frame). Before Open there is nothing to write to and it returns false.
    static bool Save();
    /// True while there are changes not yet saved.
    static bool dirty();
};

}  // namespace kestrel
