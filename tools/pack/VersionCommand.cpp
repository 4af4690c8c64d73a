// ardenvale-pack version / publish: the update's file lists and resource-server directories.
//
//   version --dir DIR --res-version N [--local GLOB]... [--settings FILE] --out FILE
//       writes the file list of the files in DIR (stored under their hashed names), sorted by name,
//       header "N,True"; a file whose name matches a --local glob is marked Local.
//   publish --dir DIR --res-version N [--local GLOB]... [--settings FILE] --out SERVERDIR
//       copies every file to SERVERDIR as "<Name>_<MD5>" and writes the list as
//       "<version file name>_<N>".
//
// --settings reads the client's settings file; its "AssetDataPath" section is applied (so ResObscur
// changes the version file name).

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "PackCommand.h"
#include "engine/io/File.h"
#include "update/HotFixVersion.h"

namespace fs = std::filesystem;
using ardenvale::HotFixFile;
using ardenvale::HotFixFormat;
using ardenvale::HotFixVersion;
using pack::PackError;

namespace {

struct Options {
    std::string dir;
    int resVersion = 0;
    std::vector<std::string> localGlobs;
    std::string out;
};

Options ParseOptions(int argc, char** argv) {
    const pack::Flags flags(argc, argv, 2, {"--dir", "--res-version", "--settings", "--out"}, {"--local"});
    Options o;
    o.dir = flags.Require("--dir");
    const std::optional<int> version = flags.NonNegative("--res-version");
    if (!version) throw pack::UsageError("--res-version is required");
    o.resVersion = *version;
    o.out = flags.Require("--out");
    o.localGlobs = flags.All("--local");
    pack::ApplySettingsFile(flags.Get("--settings"));
    return o;
}

fs::path Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    return ec ? fs::absolute(path).lexically_normal() : p;
}

/// Called with each listed file's contents as it is read, in list order.
using EachFile = std::function<void(const HotFixFile& file, const std::vector<uint8_t>& bytes)>;

/// Reads every file of `dir` into a list, each file once. The version file itself and `skip` (the
/// output, when it lies in `dir`) are left out: a list never names itself.
HotFixVersion PackDirectory(const Options& o, const fs::path& skip, const EachFile& each = {}) {
    std::error_code ec;
    if (!fs::is_directory(o.dir, ec)) throw PackError("--dir " + o.dir + ": not a directory");
    const fs::path dir = Canonical(o.dir);
    const std::string versionFileName = HotFixFormat::VersionFileName();

    std::vector<std::string> names;
    fs::directory_iterator it(dir, ec);
    if (ec) throw PackError("cannot list " + dir.string() + ": " + ec.message());
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name == versionFileName || Canonical(entry.path().string()) == skip) continue;
        if (!fs::is_regular_file(entry.path(), ec))
            throw PackError(entry.path().string() + ": not a regular file (the list holds the files of " +
                            dir.string() + " only, no folders)");
        if (name.find_first_of(",\n") != std::string::npos)
            throw PackError(entry.path().string() +
                            ": a file name with ',' or a line break cannot be listed");
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    // Every --local glob must match before anything is read or written.
    std::vector<bool> local(names.size(), false), globUsed(o.localGlobs.size(), false);
    for (size_t n = 0; n < names.size(); ++n)
        for (size_t g = 0; g < o.localGlobs.size(); ++g)
            if (fnmatch(o.localGlobs[g].c_str(), names[n].c_str(), 0) == 0) local[n] = globUsed[g] = true;
    for (size_t g = 0; g < o.localGlobs.size(); ++g)
        if (!globUsed[g])
            throw PackError("--local " + o.localGlobs[g] + " matches no file in " + dir.string());

    HotFixVersion list;
    list.ResVersion = o.resVersion;
    list.IsResFull = true;
    for (size_t n = 0; n < names.size(); ++n) {
        const std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes((dir / names[n]).string());
        HotFixFile file;
        file.Name = names[n];
        file.MD5 = HotFixFormat::Md5Hex(bytes);
        file.Size = static_cast<int64_t>(bytes.size());
        file.Local = local[n];
        if (each) each(file, bytes);
        list.ResFileByName.Add(file);
    }
    return list;
}

void WriteText(const std::string& path, const std::string& text) {
    kestrel::File::WriteAllBytesAtomic(path,
                                       std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void RunVersion(const Options& o) {
    const fs::path out = Canonical(o.out);
    std::error_code ec;
    if (fs::is_directory(out, ec)) throw PackError("--out " + o.out + ": is a directory");
    if (!fs::is_directory(out.parent_path(), ec))
        throw PackError("--out " + o.out + ": folder " + out.parent_path().string() + " does not exist");
    const HotFixVersion list = PackDirectory(o, out);
    WriteText(out.string(), HotFixFormat::Write(list, ardenvale::HotFixListStyle::Server));
}

void RunPublish(const Options& o) {
    const fs::path out = Canonical(o.out);
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_directory(out, ec))
        throw PackError("--out " + o.out + ": not a directory");
    if (fs::is_directory(o.dir, ec) && out == Canonical(o.dir))
        throw PackError("--out " + o.out + ": must not be the --dir folder");
    // Files first, the list last: a list on the server only names files that are there. Each file is
    // written from the bytes its digest was taken of, so every file is read once.
    bool made = false;
    const HotFixVersion list =
        PackDirectory(o, fs::path(), [&](const HotFixFile& file, const std::vector<uint8_t>& bytes) {
            if (!made) kestrel::File::CreateDirectories(out.string());
            made = true;
            kestrel::File::WriteAllBytesAtomic((out / (file.Name + "_" + file.MD5)).string(), bytes);
        });
    if (!made) kestrel::File::CreateDirectories(out.string());
    const std::string listName = HotFixFormat::VersionFileName() + "_" + std::to_string(o.resVersion);
    WriteText((out / listName).string(), HotFixFormat::Write(list, ardenvale::HotFixListStyle::Server));
}

int Version(int argc, char** argv) {
    RunVersion(ParseOptions(argc, argv));
    return 0;
}

int Publish(int argc, char** argv) {
    RunPublish(ParseOptions(argc, argv));
    return 0;
}

}  // namespace

ARDENVALE_PACK_COMMAND(version, "version",
                       "ardenvale-pack version --dir DIR --res-version N [--local GLOB]... [--settings FILE] "
                       "--out FILE",
                       Version)
ARDENVALE_PACK_COMMAND(publish, "publish",
                       "ardenvale-pack publish --dir DIR --res-version N [--local GLOB]... [--settings FILE] "
                       "--out SERVERDIR",
                       Publish)
