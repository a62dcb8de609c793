// The least a durable in-place round trip over a folder of small files costs: every file
// is read, written under a new name, flushed and put in place of its input, there (name to
// name.QRVN) and back. Two ways of flushing:
//   per-file  write, fdatasync, rename, fsync the folder, unlink the input
//   group     per 64 files: write all, syncfs, rename all, fsync the folder, unlink the
//             inputs, fsync the folder
// Usage: floor_bench per-file|group FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kGroup = 64;
const std::string kSuffix = ".QRVN";

[[noreturn]] void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> Names(const std::string& folder, bool encrypted) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) Fail(folder);
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (e->d_type == DT_REG && EndsWith(n, kSuffix) == encrypted) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Target(const std::string& name, bool encrypted) {
    return encrypted ? name.substr(0, name.size() - kSuffix.size()) : name + kSuffix;
}

// Reads `from` and writes it to the new file `to`; flushes it when asked.
void Copy(int dir, const std::string& from, const std::string& to, bool flush) {
    Fd in(openat(dir, from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) Fail(from);
    Fd out(openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) Fail(to);
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0) Fail(from);
        if (n == 0) break;
        if (write(out.get(), buf, static_cast<size_t>(n)) != n) Fail(to);
    }
    if (flush && fdatasync(out.get()) != 0) Fail(to);
}

void Pass(const std::string& folder, bool encrypted, bool perFile) {
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) Fail(folder);
    const std::vector<std::string> names = Names(folder, encrypted);
    for (size_t start = 0; start < names.size(); start += perFile ? 1 : kGroup) {
        const size_t end = perFile ? start + 1 : std::min(names.size(), start + kGroup);
        for (size_t i = start; i < end; ++i)
            Copy(dir.get(), names[i], Target(names[i], encrypted) + ".tmp", perFile);
        if (!perFile && syncfs(dir.get()) != 0) Fail("syncfs");
        for (size_t i = start; i < end; ++i) {
            const std::string to = Target(names[i], encrypted);
            if (renameat(dir.get(), (to + ".tmp").c_str(), dir.get(), to.c_str()) != 0) Fail(to);
        }
        if (fsync(dir.get()) != 0) Fail(folder);
        for (size_t i = start; i < end; ++i)
            if (unlinkat(dir.get(), names[i].c_str(), 0) != 0) Fail(names[i]);
        if (!perFile && fsync(dir.get()) != 0) Fail(folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "per-file" && mode != "group") {
        std::fprintf(stderr, "usage: floor_bench per-file|group FOLDER\n");
        return 2;
    }
    Pass(argv[2], false, mode == "per-file");
    Pass(argv[2], true, mode == "per-file");
    return 0;
}
