#include "app/OpenedRecord.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>

#include "base/FileIo.h"
#include "base/LogFolder.h"

namespace qrvn::app::OpenedRecord {

namespace {

// A name may hold any byte but "/" and NUL: tabs and line breaks are written escaped so
// that one entry stays one line.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string code = s.substr(i + 1, 2);
            if (code == "25" || code == "09" || code == "0A") {
                out += code == "25" ? '%' : code == "09" ? '\t' : '\n';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<Entry> Parse(const std::string& text) {
    std::vector<Entry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            entries.push_back({Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1))});
        start = end + 1;
    }
    return entries;
}

// The record, locked against other copies for as long as it is held (the lock is on the
// log folder: the record itself is replaced whole on every change, so a kill in the middle
// of writing it never leaves it cut short).
class Held {
  public:
    Held() : m_folder(::open(LogFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_folder) ::flock(m_folder.get(), LOCK_EX);
    }
    bool ok() const { return static_cast<bool>(m_folder); }
    std::vector<Entry> Read() const {
        std::string text;
        return ReadWholeFile(Path(), text) ? Parse(text) : std::vector<Entry>{};
    }
    bool Write(const std::vector<Entry>& entries) {
        std::string text;
        for (const Entry& e : entries) text += Escape(e.plain) + "\t" + Escape(e.encrypted) + "\n";
        return ReplaceDurably(Path(), text, 0600);
    }

  private:
    FileHandle m_folder;
};

}  // namespace

std::string Path() {
    return LogFolder() + "/QRVN_opened.txt";
}

bool Add(const Entry& entry) {
    Held record;
    if (!record.ok()) return false;
    std::vector<Entry> entries = record.Read();
    std::erase_if(entries, [&](const Entry& e) { return e.plain == entry.plain; });
    entries.push_back(entry);
    return record.Write(entries);
}

void Remove(const std::string& plain) {
    Held record;
    if (!record.ok()) return;
    std::vector<Entry> entries = record.Read();
    const size_t before = entries.size();
    std::erase_if(entries, [&](const Entry& e) { return e.plain == plain; });
    if (entries.size() != before) record.Write(entries);
}

std::vector<Entry> StillReadable() {
    Held record;
    if (!record.ok()) return {};
    std::vector<Entry> entries = record.Read();
    std::vector<Entry> kept, readable;
    for (const Entry& e : entries) {
        // Locking with compression sets the plain file aside under this name while it
        // works: a kill then leaves the plain text there.
        const std::string aside = e.plain + ".QRVN-OO";
        if (FileState::Of(e.plain).IsRegular())
            readable.push_back(e);
        else if (FileState::Of(aside).IsRegular())
            readable.push_back({aside, e.encrypted});
        else
            continue;
        kept.push_back(e);
    }
    if (kept.size() != entries.size()) record.Write(kept);
    return readable;
}

}  // namespace qrvn::app::OpenedRecord
