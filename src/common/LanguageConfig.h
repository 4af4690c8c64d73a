#pragma once
// Launch and update texts in the release channel's language, keyed by small ids. The table is
// chosen from AssetDataPath::ChannelStatus when it is first filled and never changes afterwards.
// Thread: main.

#include <map>
#include <memory>
#include <string>

namespace ardenvale {

class LanguageConfig {
public:
    /// The ids of the texts, the keys of Dictionary. The scripts look texts up by these numbers.
    enum class TextId : int {
        ConnectingServerConfig = 1,  // status while the server configuration is fetched
        ServerConfigFailed = 2,      // prompt: the server configuration could not be fetched
        CheckingVersion = 3,         // status while the versions are compared
        StartingWorld = 4,           // status while the script host starts
        ClientUpdateNeeded = 5,      // prompt: a new client must be downloaded
        VersionFileFailed = 6,       // prompt: the server's file list could not be fetched
        LocalResourcesDamaged = 7,   // prompt: the device's or the package's file list is unreadable
        DiskFull = 8,                // prompt: a downloaded file could not be saved
        UpdateFailedTryAgain = 9,    // for the scripts; the client itself never shows it
        LocalVersion = 10,           // caption before the device's versions
        LatestVersion = 11,          // caption before the server's versions
        DownloadQuestion = 12,       // question before a download; $1 is its total size
        ResourceUpdate = 13,         // caption of the download progress
        ResourceUpdateFailed = 14,   // question after a failed download: try again?
        UpdateTitle = 15,            // title of the prompt panels
        Confirm = 16,                // button of the one-button panel
        Update = 17,                 // confirming button of the two-button panel
        Cancel = 18,                 // cancelling button of the two-button panel
        DownloadSpeed = 19,          // $1 is the speed in KB/s
        AskMicrophone = 100,         // for the scripts: may the app record sound?
        AskStorage = 101,            // for the scripts: may the app use the storage?
    };

    /// Absent until Init() fills it.
    static inline std::unique_ptr<std::map<int, std::string>> Dictionary;
    /// Fills Dictionary for the current channel when it is absent; otherwise does nothing.
    static void Init();
};

}  // namespace ardenvale
