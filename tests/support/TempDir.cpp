/*
 * Gives tests a private temporary folder that is deleted with everything in it, whole-file read
 * and write helpers that throw on failure, and reproducible pseudo-random bytes. ScopedLogDir owns
 * one TempDir and points QUORVANE_LOG_DIR at it for its lifetime. ScopedEnv does the same for any
 * variable. Both save the previous value and restore it, or unset the variable, on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace qrvn::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrvn-test-XXXXXX").string();
    // mkdtemp creates the folder and replaces the trailing XXXXXX in place, so tmpl then holds the
    // real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing "/" lets callers build paths by plain concatenation, as operator/ does.
    m_path = tmpl + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make everything removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Owner rwx is added to each directory so remove_all can delete its entries. Symlinks are
        // skipped so that targets outside the folder keep their permissions.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // Errors go into ec, so the destructor never throws.
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also fails the write, so this one check covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    size_t i = 0;
    // Each 64-bit draw fills 8 bytes, lowest byte first; the same seed gives the same bytes.
    for (; i + 8 <= n; i += 8) {
        uint64_t v = gen();
        for (int k = 0; k < 8; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
    }
    // One more draw supplies the tail. For example, with n=10 bytes 8 and 9 come from its low two
    // bytes.
    for (uint64_t v = gen(); i < n; ++i, v >>= 8) s[i] = static_cast<char>(v);
    return s;
}

ScopedLogDir::ScopedLogDir() {
    if (const char* old = std::getenv("QUORVANE_LOG_DIR")) {
        m_hadOld = true;
        m_old = old;
    }
    // m_dir is built before this body runs, so its folder already exists.
    setenv("QUORVANE_LOG_DIR", m_dir.path().c_str(), 1);
}

ScopedLogDir::~ScopedLogDir() {
    if (m_hadOld)
        setenv("QUORVANE_LOG_DIR", m_old.c_str(), 1);
    else
        unsetenv("QUORVANE_LOG_DIR");
}

std::string ScopedLogDir::ErrorLog() const {
    const std::string p = path() + "QRVN_error.log";
    // A missing log means nothing was logged, so it reads as an empty string.
    return std::filesystem::exists(p) ? ReadFileBytes(p) : std::string();
}

std::string ScopedLogDir::RunLog() const {
    // The std::set sorts the matching names, so the logs are joined in name order.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Quorvane", 0) == 0 && e.path().extension() == ".txt") names.insert(name);
    }
    std::string text;
    for (const std::string& name : names) text += ReadFileBytes(path() + name);
    return text;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_hadOld = true;
        m_old = old;
    }
    // A null value unsets the variable rather than setting it.
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

}  // namespace qrvn::test
