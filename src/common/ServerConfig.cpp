#include "common/ServerConfig.h"

#include <rapidjson/document.h>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/AssetDataPath.h"
#include "common/FlatJson.h"
#include "common/L.h"
#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"
#include "engine/io/Digest.h"
#include "engine/io/Settings.h"

namespace ardenvale {

namespace {

constexpr size_t kHostKeyLength = 33;
constexpr int kHostRows = 5;
constexpr int kHostColumns = 3;
constexpr size_t kHostEntries = kHostRows * kHostColumns;
constexpr const char* kInvalidAddressText = "Ip地址无效";

/// Release values of the section "ServerConfig"; each absent until the settings give it.
struct ReleaseSettings {
    std::optional<std::string> subDomainPrefix;
    std::optional<std::string> configHost;
    std::optional<std::string> alternateConfigHost;
    std::optional<std::vector<std::string>> scrambledHosts;
    std::optional<std::string> hostKey;  // secret
};

ReleaseSettings& Release() {
    static ReleaseSettings settings;
    return settings;
}

// ---- text encodings

std::vector<uint8_t> Utf16LeBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    auto unit = [&](char32_t u) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!kestrel::NextUtf8(text, i, cp))
            throw std::invalid_argument("ServerConfig.Encrypt: the text is not UTF-8 (byte " +
                                        std::to_string(i) + ")");
        if (cp < 0x10000) {
            unit(cp);
        } else {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        }
    }
    return bytes;
}

std::string FromUtf16Le(const std::vector<uint8_t>& bytes) {
    std::string out;
    auto unit = [&](size_t k) { return static_cast<char32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    const size_t units = bytes.size() / 2;
    for (size_t k = 0; k < units; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            kestrel::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            throw std::invalid_argument(
                "ServerConfig.Encrypt: the result has an unpaired surrogate at character " +
                std::to_string(k) + " and cannot be given as text");
        } else {
            kestrel::AppendUtf8(out, u);
        }
    }
    return out;
}

std::string XorWithKey(const std::string& text, const std::string& key) {
    std::vector<uint8_t> bytes = Utf16LeBytes(text);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<uint8_t>(key[i % kHostKeyLength]);
    return FromUtf16Le(bytes);
}

bool IsHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsHostNameText(const std::string& s, bool allowEmpty) {
    if (s.empty()) return allowEmpty;
    for (char c : s)
        if (!IsHostNameChar(c)) return false;
    return true;
}

/// A host name with an optional ":port" (development servers listen on ports of their own).
bool IsHostAndPortText(const std::string& s) {
    auto colon = s.rfind(':');
    if (colon == std::string::npos) return IsHostNameText(s, false);
    std::string port = s.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int value = std::stoi(port);
    return value > 0 && value < 65536 && IsHostNameText(s.substr(0, colon), false);
}

std::string PercentEncode(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (IsHostNameChar(static_cast<char>(c)) || c == '_' || c == '~') {  // the unreserved characters
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// ---- numbers

template <class Int>
std::optional<Int> ParseDecimal(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (*begin == '+') {  // "+5" reads as 5, as "-5" reads as -5
        ++begin;
        if (begin == end || *begin == '-') return std::nullopt;
    }
    Int value{};
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

int RequiredInt(const std::string& json, const char* key) {
    std::string text = GetJson(key, json);
    if (text.empty())
        throw std::runtime_error(std::string("ServerConfig.ReadServerConfig: \"") + key +
                                 "\" is missing or empty");
    auto value = ParseDecimal<int>(text);
    if (!value)
        throw std::runtime_error(std::string("ServerConfig.ReadServerConfig: \"") + key +
                                 "\" is not a decimal integer: " + Quoted(text));
    return *value;
}

// ---- settings checks

[[noreturn]] void MissingSettings(const std::string& where, const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names)
        list += (list.empty() ? "" : ", ") + ("ServerConfig." + n);
    throw kestrel::SettingsError(where + " needs the setting" + (names.size() > 1 ? "s " : " ") + list +
                                 ", which the settings file does not give");
}

const std::string& NeedKey(const char* where) {
    const auto& key = Release().hostKey;
    if (!key) MissingSettings(where, {"HostKey"});
    return *key;
}

std::string Packaged(const char* name) {
    return AssetDataPath::StreamingAssetsPath + AssetDataPath::ResObscur + name;
}

std::string LoginParamsQuery() {
    return "/login/getLoginParams?plat_id=" + PercentEncode(ServerConfig::PlatId) +
           "&ditch_id=" + PercentEncode(ServerConfig::DitchId);
}

// ---- XML

/// The concatenated text of every text and CDATA node under `node`, in document order.
std::string InnerText(pugi::xml_node node) {
    struct Collect : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
            return true;
        }
    } walker;
    node.traverse(walker);
    return walker.text;
}

std::optional<std::string> FirstElementText(const pugi::xml_document& doc, const char* name) {
    pugi::xml_node found = doc.find_node([name](pugi::xml_node n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == name;
    });
    if (!found) return std::nullopt;
    return InnerText(found);
}

// ---- clock and random defaults

ServerConfig::DateTime SystemLocalNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto sinceEpoch = std::chrono::duration_cast<ServerConfig::Ticks>(now.time_since_epoch()) +
                      std::chrono::seconds(local.tm_gmtoff);
    return ServerConfig::DateTime(sinceEpoch);
}

int RandomHostColumn() {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, kHostColumns - 1)(generator);
}

const ServerConfig::DateTime kRotationStart{std::chrono::local_days{std::chrono::year{2022} / 8 / 15}};
const int64_t kUnixEpochTicks = (std::chrono::local_days{std::chrono::year{1970} / 1 / 1} -
                                 std::chrono::local_days{std::chrono::year{1} / 1 / 1}) /
                                ServerConfig::Ticks(1);

}  // namespace

std::function<ServerConfig::DateTime()> ServerConfig::LocalNow = SystemLocalNow;
std::function<int()> ServerConfig::HostColumn = RandomHostColumn;

int64_t ServerConfig::ToTicks(DateTime t) {
    return t.time_since_epoch().count() + kUnixEpochTicks;
}

ServerConfig::DateTime ServerConfig::FromTicks(int64_t ticks) {
    return DateTime(Ticks(ticks - kUnixEpochTicks));
}

std::string ServerConfig::SeverConfigUrl() {
    if (DateTicks) return Packaged("ServerConfig");
    const ReleaseSettings& r = Release();
    switch (AssetDataPath::ChannelStatus) {
        case AssetDataPath::Channel::RotatingHost: {
            std::vector<std::string> missing;
            if (!r.subDomainPrefix) missing.push_back("SubDomainPrefix");
            if (!r.scrambledHosts) missing.push_back("ScrambledHosts");
            if (!r.hostKey) missing.push_back("HostKey");
            if (!missing.empty()) MissingSettings("ServerConfig.SeverConfigUrl: channel 1", missing);
            int row = GetWeekIndexOfDay(kRotationStart, LocalNow());
            int column = HostColumn();
            if (column < 0 || column >= kHostColumns)
                throw std::out_of_range("ServerConfig.SeverConfigUrl: host column " + std::to_string(column) +
                                        " is outside 0…2");
            std::string host = XorWithKey((*r.scrambledHosts)[row * kHostColumns + column], *r.hostKey);
            return "https://" + *r.subDomainPrefix + host + LoginParamsQuery() +
                   "&host=" + PercentEncode(host);
        }
        case AssetDataPath::Channel::TraditionalChinese:
        case AssetDataPath::Channel::Korean:
            return "";
        case AssetDataPath::Channel::ConfigHost:
            if (!r.configHost) MissingSettings("ServerConfig.SeverConfigUrl: channel 4", {"ConfigHost"});
            return "http://" + *r.configHost + ":83" + LoginParamsQuery();
        case AssetDataPath::Channel::Vietnamese:
            if (!r.alternateConfigHost)
                MissingSettings("ServerConfig.SeverConfigUrl: channel 5", {"AlternateConfigHost"});
            return "http://" + *r.alternateConfigHost + ":83" + LoginParamsQuery();
        default:
            return Packaged("ServerConfig");
    }
}

void ServerConfig::ReadAppConfig(const std::string& text) {
    const std::string where = "ServerConfig.ReadAppConfig: ";
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw std::runtime_error(where + "the app configuration is not well-formed XML: " +
                                 parsed.description() + " at offset " + std::to_string(parsed.offset));
    int roots = 0;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_element) ++roots;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            throw std::runtime_error(where +
                                     "the app configuration is not well-formed XML: text outside the root "
                                     "element");
    }
    if (roots != 1)
        throw std::runtime_error(where + "the app configuration is not well-formed XML: " +
                                 std::to_string(roots) + " root elements");

    std::optional<std::string> plat = FirstElementText(doc, "plat_id");
    std::optional<std::string> ditch = FirstElementText(doc, "ditch_id");
    if (!plat) throw std::runtime_error(where + "the app configuration has no plat_id element");
    if (!ditch) throw std::runtime_error(where + "the app configuration has no ditch_id element");
    std::optional<int64_t> switchOver;
    if (std::optional<std::string> ticks = FirstElementText(doc, "date_ticks"); ticks && !ticks->empty()) {
        // XML's white space: space, tab, carriage return and line feed.
        const std::string trimmed(kestrel::Trim(*ticks, " \t\r\n"));
        switchOver = ParseDecimal<int64_t>(trimmed);
        if (!switchOver)
            throw std::runtime_error(where + "date_ticks is not a decimal 64-bit integer: " + Quoted(*ticks));
    }

    PlatId = *plat;
    DitchId = *ditch;
    if (AssetDataPath::ChannelStatus == AssetDataPath::Channel::Development) {
        PlatId = AssetDataPath::SetPlatId;
        DitchId = AssetDataPath::SetDitchId;
    }
    if (AssetDataPath::isWWWPlatform) {
        PlatId = AssetDataPath::Plat;
        DitchId = AssetDataPath::Ditch;
    }
    if (switchOver && ToTicks(LocalNow()) < *switchOver) DateTicks = true;
}

void ServerConfig::ReadServerConfig(const std::string& text) {
    int resVersion = RequiredInt(text, "ResVersion");
    int clientVersion = RequiredInt(text, "ClientVersion");
    int flags = 0;
    if (std::string f = GetJson("flags", text); !f.empty()) {
        auto value = ParseDecimal<int>(f);
        if (!value)
            throw std::runtime_error("ServerConfig.ReadServerConfig: \"flags\" is not a decimal integer: " +
                                     Quoted(f));
        flags = *value;
    }

    ServerConfigParams = text;
    ResVersion = resVersion;
    ClientVersion = clientVersion;
    Resource = GetJson("Resource", text);
    Client = GetJson("Client", text);
    UpdateNotice = GetJson("UpdateNotice", text);
    ServerList = GetJson("ServerList", text);
    ClientBiUrl = GetJson("ClientBiUrl", text);
    ClientMsgUrl = GetJson("ClientMsgUrl", text);
    PostWebRequestURL = GetJson("PostWebRequestURL", text);
    RoleList = GetJson("RoleList", text);
    Flags = flags == AssetDataPath::Flags;
    if (DateTicks) {
        UpdateNotice = Packaged("UpdateNotice");
        ServerList = Packaged("ServerList");
    }
    if (Flags) {
        ClientVersion = AssetDataPath::ClientVersion;
        ResVersion = AssetDataPath::ResVersion;
    }
}

void ServerConfig::ChangeServerInfo(const std::string& ip, int port) {
    if (port <= 0 || ip.empty()) {
        L::LogError(kInvalidAddressText);
        return;
    }
    Ip = ip;
    Port = port;
}

std::string ServerConfig::GetMD5HashFromString(const std::string& account, const std::string& key) {
    const std::string joined = account + key;
    std::string ascii;
    ascii.reserve(joined.size());
    for (size_t i = 0; i < joined.size();) {
        char32_t cp;
        if (!kestrel::NextUtf8(joined, i, cp)) {
            cp = 0xFFFD;
            ++i;
        }
        ascii.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
    }
    return kestrel::Md5Hex(ascii);
}

int ServerConfig::GetWeekIndexOfDay(DateTime start, DateTime end) {
    int64_t elapsed;
    if (__builtin_sub_overflow(end.time_since_epoch().count(), start.time_since_epoch().count(), &elapsed))
        throw std::out_of_range("ServerConfig.GetWeekIndexOfDay: the dates are too far apart");
    int64_t days = std::chrono::duration_cast<std::chrono::days>(Ticks(elapsed)).count();  // toward zero
    int64_t weeks = days / 7;
    double remainder = std::fmod(static_cast<double>(weeks), 10.0);  // sign of the dividend
    int row = static_cast<int>(std::floor(remainder * 0.5));
    if (row < 0) row += kHostRows;
    if (row > kHostRows - 1) row -= kHostRows;
    return row;
}

std::string ServerConfig::Encrypt(const std::string& text) {
    return XorWithKey(text, NeedKey("ServerConfig.Encrypt"));
}

void ServerConfig::ApplySettings(const kestrel::SettingsSection& section) {
    using Text = std::optional<std::string>;
    using TextList = std::optional<std::vector<std::string>>;
    std::string ip = Ip;
    ReleaseSettings next = Release();

    auto text = [](bool allowEmpty) {
        return [allowEmpty](const rapidjson::Value& v) -> std::optional<Text> {
            if (!v.IsString()) return std::nullopt;
            std::string s(v.GetString(), v.GetStringLength());
            if (!IsHostNameText(s, allowEmpty)) return std::nullopt;
            return Text(std::move(s));
        };
    };
    kestrel::SettingsBinder b;
    b.Bind("Ip", &ip);
    b.Bind<Text>("SubDomainPrefix", &next.subDomainPrefix,
                 "a string of host-name characters (letters, digits, '.', '-')", text(true));
    b.Bind<Text>("ConfigHost", &next.configHost, "a host name (letters, digits, '.', '-')", text(false));
    b.Bind<Text>("AlternateConfigHost", &next.alternateConfigHost, "a host name (letters, digits, '.', '-')",
                 text(false));
    b.Bind<TextList>("ScrambledHosts", &next.scrambledHosts, "a list of 15 non-empty strings (5 rows of 3)",
                     [](const rapidjson::Value& v) -> std::optional<TextList> {
                         if (!v.IsArray() || v.Size() != kHostEntries) return std::nullopt;
                         std::vector<std::string> list;
                         for (const auto& item : v.GetArray()) {
                             if (!item.IsString() || item.GetStringLength() == 0) return std::nullopt;
                             list.emplace_back(item.GetString(), item.GetStringLength());
                         }
                         return TextList(std::move(list));
                     });
    b.Bind<Text>("HostKey", &next.hostKey, "a string of 33 printable ASCII characters",
                 [](const rapidjson::Value& v) -> std::optional<Text> {
                     if (!v.IsString() || v.GetStringLength() != kHostKeyLength) return std::nullopt;
                     std::string s(v.GetString(), v.GetStringLength());
                     for (char c : s)
                         if (c < 0x20 || c > 0x7E) return std::nullopt;
                     return Text(std::move(s));
                 });
    b.Apply(section);

    if (next.scrambledHosts && next.hostKey) {
        std::vector<std::string> bad;
        for (size_t i = 0; i < kHostEntries; ++i) {
            bool ok = false;
            try {
                ok = IsHostAndPortText(XorWithKey((*next.scrambledHosts)[i], *next.hostKey));
            } catch (const std::invalid_argument&) {
            }
            if (!ok) bad.push_back(std::to_string(i));
        }
        if (!bad.empty()) {
            std::string list;
            for (const auto& i : bad)
                list += (list.empty() ? "" : ", ") + i;
            throw kestrel::SettingsError("settings file " + section.fileName() +
                                         ": ServerConfig.ScrambledHosts entries " + list +
                                         " (numbered from 0, three to a row) do not unscramble to host names "
                                         "(with an optional :port) with "
                                         "ServerConfig.HostKey");
        }
    }
    Ip = std::move(ip);
    Release() = std::move(next);
}

}  // namespace ardenvale
