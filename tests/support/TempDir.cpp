/*
 * Creates a uniquely named directory per object for tests to write and read files in, deletes it
 * with the object, and locates the source tree.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardenvale-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& content) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path SourceDir() {
    const char* s = std::getenv("ARDENVALE_SOURCE_DIR");
    if (s && *s) return s;
    // With the variable unset or empty, the root is found by going up from this file:
    // tests/support, then tests, then the root.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace testing_support
