#pragma once
// What the client learns about its servers before anything else runs: the build's platform and
// channel ids, the address of the server configuration, and the configuration itself. All data are
// class-wide and readable and writable by the scripts. Thread: main.
//
// Release values (the development game-server address, the configuration hosts, the rotating host
// table and its scramble key) come from the "ServerConfig" section of the settings file; none is
// compiled in. A value that is missing fails the operation that needs it, when it needs it, with a
// kestrel::SettingsError naming the setting. The scramble key is a secret: no message or log line
// carries it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ratio>
#include <string>

namespace kestrel {
class SettingsSection;
}

namespace ardenvale {

class ServerConfig {
public:
    /// Date-time tick: 100 nanoseconds. A DateTime is a local (wall-clock) time; its tick count
    /// (ToTicks) runs from 0001-01-01 00:00.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    using DateTime = std::chrono::local_time<Ticks>;

    /// Game server address; the development default comes from the settings ("Ip").
    static inline std::string Ip;
    static inline int Port = 5200;
    static inline std::string PlatId = "0";
    static inline std::string DitchId = "0";
    /// Set while the app configuration's switch-over date lies ahead: the packaged configuration
    /// files stand in for the servers. Never goes back to false.
    static inline bool DateTicks = false;
    static inline std::string UpdateNotice;
    static inline std::string ServerList;
    static inline std::string Resource;
    static inline std::string Client;
    static inline int ClientVersion = 0;
    static inline int ResVersion = 0;
    static inline std::string ClientBiUrl;
    static inline std::string ClientMsgUrl;
    static inline std::string PostWebRequestURL;
    static inline bool Flags = false;
    static inline std::string ServerConfigParams;
    static inline std::string RoleList = "";

    /// The local time now. Replaceable (tests); defaults to the system clock in the device's zone.
    static std::function<DateTime()> LocalNow;
    /// The rotating host's column, 0, 1 or 2. Replaceable (tests); defaults to a uniform draw from
    /// a randomly seeded generator.
    static std::function<int()> HostColumn;

    /// Address of the server configuration for the current switches: the packaged "ServerConfig"
    /// file while DateTicks is set or on channel 0 and unknown channels; the login-parameter
    /// endpoint on channels 1, 4 and 5; empty on channels 2 and 3 (no address of their own, so the
    /// request fails on the launch's request-error path). The ids are percent-encoded in the query.
    /// Channel 1 draws a host each time it is read. Throws kestrel::SettingsError when a release
    /// setting the channel needs is missing.
    static std::string SeverConfigUrl();

    /// Reads the packaged app configuration (XML): PlatId, DitchId from the first plat_id and
    /// ditch_id elements anywhere in the tree, then the channel-0 and test-platform overrides, then
    /// DateTicks from the optional date_ticks. Throws std::runtime_error, changing nothing, when the
    /// text is not well-formed XML, plat_id or ditch_id is missing, or date_ticks is not a decimal
    /// 64-bit integer.
    static void ReadAppConfig(const std::string& text);

    /// Reads the fetched server configuration with the flat lookup GetJson (common/FlatJson.h). Throws
    /// std::runtime_error naming the key, changing nothing, when "ResVersion" or "ClientVersion" is
    /// missing or not a decimal integer, or "flags" is given and not one.
    static void ReadServerConfig(const std::string& text);

    /// Sets Ip and Port; with an empty ip or a port ≤ 0 logs the error "Ip地址无效" and changes
    /// nothing. (A script's absent text arrives as the empty text.)
    static void ChangeServerInfo(const std::string& ip, int port);

    /// MD5 of the ASCII bytes of account + key as 32 lower-case hexadecimal digits. Each character
    /// outside ASCII (and each byte that is not UTF-8) counts as "?".
    static std::string GetMD5HashFromString(const std::string& account, const std::string& key = "");

    /// The host-table row for the date `end` counted from `start`: 0…4, changing every two weeks
    /// and repeating every ten.
    static int GetWeekIndexOfDay(DateTime start, DateTime end);

    /// Unscrambles a host-table entry: the UTF-16LE bytes of `text`, each XOR-ed with the setting
    /// "HostKey" (byte i with key byte i mod 33), read back as UTF-16LE. Its own inverse. Throws
    /// kestrel::SettingsError when the key is not set, std::invalid_argument when `text` is not
    /// UTF-8 or the result is not valid UTF-16 (it cannot then be given back as text).
    static std::string Encrypt(const std::string& text);
    /// Scrambles a host name for the settings' "ScrambledHosts"; the same operation as Encrypt.
    static std::string Scramble(const std::string& host) { return Encrypt(host); }

    /// Tick count of a local date-time (100 ns since 0001-01-01 00:00) and back.
    static int64_t ToTicks(DateTime t);
    static DateTime FromTicks(int64_t ticks);

    /// Applies the "ServerConfig" settings section: "Ip" (text), "SubDomainPrefix" (host-name
    /// characters, may be empty), "ConfigHost" and "AlternateConfigHost" (host names),
    /// "ScrambledHosts" (15 texts: 5 rows of 3) and "HostKey" (33 printable ASCII characters).
    /// With both of the last two known, every entry must unscramble to a host name. Throws
    /// kestrel::SettingsError naming every bad setting (never its value); on error nothing changes.
    static void ApplySettings(const kestrel::SettingsSection& section);
};

}  // namespace ardenvale
