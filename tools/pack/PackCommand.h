// The pack tool's commands. Each command lives in its own file and registers itself with
// ARDENVALE_PACK_COMMAND; main.cpp dispatches on the first argument.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pack {

/// Bad command line: printed with a pointer to --help, exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An input or output that cannot be used: printed as is, exit code 1.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// `--flag value` pairs of one command. Every flag takes a non-empty value; flags not declared
/// are a UsageError, and so is a single-valued flag given twice.
class Flags {
public:
    /// `single`: flags given at most once; `repeated`: flags that may be given many times.
    Flags(int argc, char** argv, int first, std::set<std::string> single,
          std::set<std::string> repeated = {});

    /// The value of a single-valued flag, or empty when not given.
    std::string Get(const std::string& flag) const;
    /// The value of a single-valued flag; UsageError "<flag> is required" when not given.
    std::string Require(const std::string& flag) const;
    /// Every value of a repeated flag, in command-line order.
    std::vector<std::string> All(const std::string& flag) const;
    /// A non-negative decimal number, or nullopt when not given.
    std::optional<int> NonNegative(const std::string& flag) const;

private:
    std::map<std::string, std::vector<std::string>> values_;
};

struct Command {
    const char* name;
    const char* usage;                  // one or more lines, each starting with "ardenvale-pack <name>"
    int (*run)(int argc, char** argv);  // argv[1] is the command's name; returns the exit code
};

std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(const Command& command) { Commands().push_back(command); }
};

/// Applies the client settings file's "AssetDataPath" section (so ResObscur changes the hashed
/// names). An empty path does nothing; a file that cannot be read or parsed throws.
void ApplySettingsFile(const std::string& path);

}  // namespace pack

#define ARDENVALE_PACK_COMMAND(id, name, usage, run) \
    static const ::pack::Registrar pack_command_##id{::pack::Command{name, usage, run}};
