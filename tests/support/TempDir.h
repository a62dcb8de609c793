#pragma once
// Test helpers: a temporary folder removed afterwards, and small file utilities.
#include <cstdint>
#include <string>
#include <vector>

namespace qrvn::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder with a trailing "/".
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

  private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t n, uint32_t seed = 1);

// Points the log folder at a fresh temporary folder for the life of the object.
class ScopedLogDir {
  public:
    ScopedLogDir();
    ~ScopedLogDir();
    const std::string& path() const { return m_dir.path(); }
    // The procedure error log; empty when nothing was logged.
    std::string ErrorLog() const;
    // Every run log in the folder (a child process may have written one), by name.
    std::string RunLog() const;

  private:
    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

// Sets (or, with nullptr, unsets) an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name, m_old;
    bool m_hadOld = false;
};

}  // namespace qrvn::test
