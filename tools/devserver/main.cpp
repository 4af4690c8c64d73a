// ardenvale-devserver: the servers a development client talks to, all on 127.0.0.1.
//
//   ardenvale-devserver --run-dir DIR --resources DIR [--client-settings FILE] [--channel 1|4|5]
//                       [--https-port N] [--http-port N] [--game-port N] [--res-version N]
//                       [--client-version N] [--push-seconds S] [--resource-delay-ms MS]
//
//   - the login-parameter endpoint "/login/getLoginParams" (query keys "plat_id", "ditch_id" and, on
//     channel 1, "host") over HTTPS and over plain HTTP, answering the server configuration;
//   - over plain HTTP: the resource files of a directory made by `ardenvale-pack publish` under
//     "/res/", and the sample game's server list under "/serverlist";
//   - the sample game server on the game connection's framing (SampleGame.h).
//
// Every start makes a new development certificate authority and writes its certificate to
// DIR/dev-ca.crt (the keys never leave the process). With --client-settings the given client
// settings file is copied to DIR/client-settings.json, pointed at these servers: the channel switch,
// the hosts of that channel, and "WebRequest.TrustedCaFile" naming the authority. When everything
// listens, DIR/devserver.json names the ports and files and one "ready" line is printed. Every
// request and game event is one line on stdout. SIGINT or SIGTERM stops it; exit code 0 then.
// A port of 0 (the default) lets the system pick one.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT  // must match how the packaged library was built
#endif
#include <httplib.h>
#include <openssl/ssl.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "DevTls.h"
#include "SampleGame.h"
#include "common/ServerConfig.h"
#include "engine/io/Json.h"
#include "engine/io/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHost = "127.0.0.1";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string runDir;
    std::string resources;
    std::string clientSettings;
    int channel = 1;
    int httpsPort = 0;
    int httpPort = 0;
    int gamePort = 0;
    int resVersion = 2;
    int clientVersion = 3;
    double pushSeconds = 1.0;
    int resourceDelayMs = 0;
};

const char* kUsage =
    "usage: ardenvale-devserver --run-dir DIR --resources DIR [--client-settings FILE] [--channel 1|4|5]\n"
    "                           [--https-port N] [--http-port N] [--game-port N] [--res-version N]\n"
    "                           [--client-version N] [--push-seconds S] [--resource-delay-ms MS]\n";

template <class T>
T Number(const std::string& flag, const std::string& text, T low, T high) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        throw UsageError(flag + " needs a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got '" + text + "'");
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc || !*argv[i + 1]) throw UsageError(a + " needs a value");
        const std::string v = argv[++i];
        if (a == "--run-dir")
            o.runDir = v;
        else if (a == "--resources")
            o.resources = v;
        else if (a == "--client-settings")
            o.clientSettings = v;
        else if (a == "--channel") {
            o.channel = Number<int>(a, v, 1, 5);
            if (o.channel != 1 && o.channel != 4 && o.channel != 5)
                throw UsageError("--channel must be 1 (HTTPS), 4 or 5 (plain HTTP)");
        } else if (a == "--https-port")
            o.httpsPort = Number<int>(a, v, 0, 65535);
        else if (a == "--http-port")
            o.httpPort = Number<int>(a, v, 0, 65535);
        else if (a == "--game-port")
            o.gamePort = Number<int>(a, v, 0, 65535);
        else if (a == "--res-version")
            o.resVersion = Number<int>(a, v, 0, 2147483647);
        else if (a == "--client-version")
            o.clientVersion = Number<int>(a, v, 0, 2147483647);
        else if (a == "--push-seconds")
            o.pushSeconds = Number<double>(a, v, 0.05, 25.0);  // under the client's 30 s receive time-out
        else if (a == "--resource-delay-ms")
            o.resourceDelayMs = Number<int>(a, v, 0, 60000);
        else
            throw UsageError("unknown argument '" + a + "'");
    }
    if (o.runDir.empty()) throw UsageError("--run-dir is required");
    if (o.resources.empty()) throw UsageError("--resources is required");
    if (!fs::is_directory(o.resources))
        throw std::runtime_error("--resources " + o.resources + ": not a directory");
    return o;
}

/// One line per event on stdout, whole lines even from several threads.
void Log(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void WriteFileAtomic(const fs::path& path, const std::string& text) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

std::string Url(int port, const std::string& path) {
    return "http://" + std::string(kHost) + ":" + std::to_string(port) + path;
}

/// The server configuration as the client reads it: string values only, "key":"value" with no
/// spaces, slashes written as "\/".
std::string ServerConfigJson(const Options& o, int httpPort) {
    auto slashes = [](std::string s) {
        std::string out;
        for (char c : s)
            out += c == '/' ? std::string("\\/") : std::string(1, c);
        return out;
    };
    std::map<std::string, std::string> v = {
        {"ResVersion", std::to_string(o.resVersion)},
        {"ClientVersion", std::to_string(o.clientVersion)},
        {"Resource", Url(httpPort, "/res")},
        {"Client", Url(httpPort, "/client")},
        {"UpdateNotice", ""},
        {"ServerList", Url(httpPort, "/serverlist")},
        {"ClientBiUrl", ""},
        {"ClientMsgUrl", ""},
        {"PostWebRequestURL", Url(httpPort, "/web?")},
        {"RoleList", ""},
        {"flags", "0"},
    };
    std::string json = "{";
    for (const auto& [key, value] : v)
        json += (json.size() > 1 ? "," : "") + std::string("\"") + key + "\":\"" + slashes(value) + "\"";
    return json + "}";
}

std::string RequestLine(const char* server, const httplib::Request& req, const httplib::Response& res) {
    std::string target = req.path;
    if (!req.params.empty()) {
        target += "?";
        bool first = true;
        for (const auto& [k, v] : req.params) {
            target += (first ? "" : "&") + k + "=" + v;
            first = false;
        }
    }
    return std::string(server) + ": " + req.method + " " + target + " " + std::to_string(res.status);
}

void InstallLoginParams(httplib::Server& server, const Options& o, int httpPort, bool https) {
    server.Get("/login/getLoginParams",
               [&o, httpPort, https](const httplib::Request& req, httplib::Response& res) {
                   std::string missing;
                   for (const char* key : {"plat_id", "ditch_id"})
                       if (req.get_param_value(key).empty())
                           missing += (missing.empty() ? "" : ", ") + std::string(key);
                   if (https && req.get_param_value("host").empty())
                       missing += (missing.empty() ? "" : ", ") + std::string("host");
                   if (!missing.empty()) {
                       res.status = 400;
                       res.set_content("missing query keys: " + missing + "\n", "text/plain");
                       return;
                   }
                   res.set_content(ServerConfigJson(o, httpPort), "application/json");
               });
}

/// DIR/client-settings.json: the client's settings pointed at these servers.
std::string ClientSettings(const Options& o, const fs::path& caFile, int httpsPort, int httpPort) {
    const std::string text = [&] {
        std::ifstream in(o.clientSettings, std::ios::binary);
        if (!in) throw std::runtime_error("--client-settings " + o.clientSettings + ": cannot be read");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    // The same checks the client makes, and the scramble key for channel 1's host table.
    kestrel::SettingsFile file = kestrel::SettingsFile::Parse(text, o.clientSettings);
    if (const kestrel::SettingsSection* s = file.Section("ServerConfig"))
        ardenvale::ServerConfig::ApplySettings(*s);

    rapidjson::Document doc;
    if (auto error = kestrel::ParseJson<rapidjson::kParseDefaultFlags>(doc, text))
        throw std::runtime_error(o.clientSettings + ": " + error->message);  // Parse above accepted it
    auto& a = doc.GetAllocator();
    auto section = [&](const char* name) -> rapidjson::Value& {
        if (!doc.HasMember(name))
            doc.AddMember(rapidjson::Value(name, a), rapidjson::Value(rapidjson::kObjectType), a);
        return doc[name];
    };
    auto set = [&](rapidjson::Value& obj, const char* key, rapidjson::Value value) {
        if (obj.HasMember(key))
            obj[key] = value;
        else
            obj.AddMember(rapidjson::Value(key, a), value, a);
    };
    set(section("AssetDataPath"), "ChannelStatus", rapidjson::Value(o.channel));
    rapidjson::Value& server = section("ServerConfig");
    if (o.channel == 1) {
        // Every entry of the rotating table names this server, so any row and column reaches it.
        const std::string host = std::string(kHost) + ":" + std::to_string(httpsPort);
        std::string scrambled;
        try {
            scrambled = ardenvale::ServerConfig::Scramble(host);
        } catch (const std::exception& e) {
            throw std::runtime_error("--client-settings " + o.clientSettings + ": " + e.what());
        }
        rapidjson::Value table(rapidjson::kArrayType);
        for (int i = 0; i < 15; ++i)
            table.PushBack(
                rapidjson::Value(scrambled.c_str(), static_cast<rapidjson::SizeType>(scrambled.size()), a),
                a);
        set(server, "SubDomainPrefix", rapidjson::Value("", a));
        set(server, "ScrambledHosts", std::move(table));
    } else {
        if (httpPort != 83)
            Log("ardenvale-devserver: note: channels 4 and 5 ask port 83; this server's HTTP port is " +
                std::to_string(httpPort) + " (give --http-port 83)");
        set(server, o.channel == 4 ? "ConfigHost" : "AlternateConfigHost", rapidjson::Value(kHost, a));
    }
    const std::string ca = caFile.string();
    set(section("WebRequest"), "TrustedCaFile",
        rapidjson::Value(ca.c_str(), static_cast<rapidjson::SizeType>(ca.size()), a));

    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    doc.Accept(writer);
    return std::string(out.GetString(), out.GetSize()) + "\n";
}

int Run(const Options& o) {
    const fs::path runDir = fs::absolute(o.runDir).lexically_normal();
    fs::create_directories(runDir);
    const fs::path resources = fs::absolute(o.resources).lexically_normal();

    devserver::DevTls tls = devserver::DevTls::Make({kHost, "localhost"});
    const fs::path caFile = runDir / "dev-ca.crt";
    WriteFileAtomic(caFile, tls.CaPem());

    httplib::SSLServer https(tls.serverCertificate.get(), tls.serverKey.get());
    if (!https.is_valid())
        throw std::runtime_error("the HTTPS server cannot use the development certificate");
    httplib::Server http;

    const int httpsPort = o.httpsPort ? (https.bind_to_port(kHost, o.httpsPort) ? o.httpsPort : -1)
                                      : https.bind_to_any_port(kHost);
    if (httpsPort <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(o.httpsPort) + " (HTTPS)");
    const int httpPort =
        o.httpPort ? (http.bind_to_port(kHost, o.httpPort) ? o.httpPort : -1) : http.bind_to_any_port(kHost);
    if (httpPort <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(o.httpPort) + " (HTTP)");

    InstallLoginParams(https, o, httpPort, true);
    InstallLoginParams(http, o, httpPort, false);
    if (!http.set_mount_point("/res", resources.string()))
        throw std::runtime_error("--resources " + resources.string() + ": cannot be served");
    if (o.resourceDelayMs > 0) {
        http.set_pre_routing_handler([&o](const httplib::Request& req, httplib::Response&) {
            if (req.path.rfind("/res/", 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(o.resourceDelayMs));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    https.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Log(RequestLine("https", req, res));
    });
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Log(RequestLine("http", req, res));
    });

    devserver::SampleGame game(o.gamePort, o.pushSeconds, Log);
    game.Start();
    http.Get("/serverlist", [&game](const httplib::Request&, httplib::Response& res) {
        res.set_content("[{\"name\":\"Ardenvale Dev\",\"ip\":\"" + std::string(kHost) +
                            "\",\"port\":" + std::to_string(game.port()) + "}]",
                        "application/json");
    });

    // Bound sockets already listen: connections made before the accept loops run wait in the backlog.
    std::thread httpsThread([&] { https.listen_after_bind(); });
    std::thread httpThread([&] { http.listen_after_bind(); });

    std::string settingsPath;
    if (!o.clientSettings.empty()) {
        settingsPath = (runDir / "client-settings.json").string();
        WriteFileAtomic(settingsPath, ClientSettings(o, caFile, httpsPort, httpPort));
    }
    auto quote = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s)
            out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    WriteFileAtomic(runDir / "devserver.json",
                    "{\"https\":" + std::to_string(httpsPort) + ",\"http\":" + std::to_string(httpPort) +
                        ",\"game\":" + std::to_string(game.port()) + ",\"ca\":" + quote(caFile.string()) +
                        ",\"clientSettings\":" + quote(settingsPath) + "}\n");
    Log("ardenvale-devserver: ready https=" + std::to_string(httpsPort) +
        " http=" + std::to_string(httpPort) + " game=" + std::to_string(game.port()) +
        " resources=" + resources.string() + " res-version=" + std::to_string(o.resVersion));

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    Log("ardenvale-devserver: stopping (signal " + std::to_string(signal) + ")");
    https.stop();
    http.stop();
    httpsThread.join();
    httpThread.join();
    game.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every thread made from here on leaves SIGINT and SIGTERM to the sigwait in Run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a client that goes away mid-answer is not the server's end
    try {
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return Run(Parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ardenvale-devserver: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ardenvale-devserver: %s\n", e.what());
        return 1;
    }
}
