/*
 * Keeps registry-style keys in memory and, through FileKeyStore, in a tab-separated text file.
 * Each root maps a lowercased backslash path to a Key, which keeps the name's case from when it
 * was created and its values keyed by lowercased name, so lookups ignore ASCII case. Handles name
 * a root and a path, not a Key, so a key deleted while open yields kKeyDeleted. Every change
 * copies the root's map, edits it and calls Commit; when Commit fails the copy is put back.
 */
#include "shell/KeyStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/mFunctions.h"
#include "shell/DesktopExporter.h"
#include "shell/Xdg.h"

namespace qrvn {
namespace {

constexpr size_t kMaxKeyName = 255;

// Only A-Z are folded; the bytes of UTF-8 letters keep their case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An empty path gives no parts (the root). A doubled or trailing backslash gives an empty part,
// which ValidPath refuses.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t p = path.find('\\', start);
        parts.push_back(path.substr(start, p == std::string::npos ? p : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

bool ValidPath(const std::vector<std::string>& parts) {
    for (const auto& part : parts)
        if (part.empty() || part.size() > kMaxKeyName) return false;
    return true;
}

}  // namespace

const char* MemoryKeyStore::RootName(RegRoot root) {
    return root == RegRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

namespace {
// The direct sub-keys of lower, in name order.
template <class Map>
std::vector<typename Map::const_iterator> ChildrenOf(const Map& keys, const std::string& lower) {
    // The map sorts by byte, so keys under the prefix follow lower_bound in one run. For "a",
    // "a\b" is a child and "a\b\c" is skipped. The order is that of the lowercased names.
    std::vector<typename Map::const_iterator> out;
    const std::string prefix = lower.empty() ? std::string() : lower + "\\";
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->first.size() == prefix.size()) continue;  // the root itself
        if (it->first.find('\\', prefix.size()) == std::string::npos) out.push_back(it);
    }
    return out;
}
}  // namespace

MemoryKeyStore::Key* MemoryKeyStore::Find(const OpenKeyRef& ref) {
    auto& keys = m_keys[static_cast<int>(ref.root)];
    const auto it = keys.find(ref.lowerPath);
    return it == keys.end() ? nullptr : &it->second;
}

// Handle 0 is never given out, since OpenKey and CreateKey leave 0 on failure; numbers still open
// are skipped.
long MemoryKeyStore::NewHandle(RegRoot root, const std::string& lowerPath, KeyHandle& key) {
    while (m_next == 0 || m_handles.count(m_next)) ++m_next;
    key = m_next++;
    m_handles[key] = OpenKeyRef{root, lowerPath};
    return regerr::kSuccess;
}

// Only this root's map is restored, and open handles stay. Any failing Commit is reported as
// kRegistryIoFailed.
long MemoryKeyStore::CommitOrUndo(RegRoot root, KeyMap&& before) {
    if (Commit() == regerr::kSuccess) return regerr::kSuccess;
    m_keys[static_cast<int>(root)] = std::move(before);
    return regerr::kRegistryIoFailed;
}

long MemoryKeyStore::OpenKey(RegRoot root, const std::string& path, KeyHandle& key) {
    key = 0;
    const auto parts = SplitPath(path);
    if (!ValidPath(parts)) return regerr::kInvalidParameter;
    const std::string lower = Lower(path);
    if (!m_keys[static_cast<int>(root)].count(lower)) return regerr::kFileNotFound;
    return NewHandle(root, lower, key);
}

// Missing ancestors are created with the case given here, while existing keys keep theirs. With
// "Software" present, creating "SOFTWARE\Foo" adds "Foo" under the unchanged "Software". A key
// that already exists is opened without a commit.
long MemoryKeyStore::CreateKey(RegRoot root, const std::string& path, KeyHandle& key) {
    key = 0;
    const auto parts = SplitPath(path);
    if (!ValidPath(parts)) return regerr::kInvalidParameter;
    auto& keys = m_keys[static_cast<int>(root)];
    KeyMap before = keys;
    bool created = false;
    std::string lower;
    for (const auto& part : parts) {
        lower += (lower.empty() ? "" : "\\") + Lower(part);
        if (!keys.count(lower)) {
            keys[lower].name = part;
            created = true;
        }
    }
    if (created) {
        const long rc = CommitOrUndo(root, std::move(before));
        if (rc != regerr::kSuccess) return rc;
    }
    return NewHandle(root, Lower(path), key);
}

long MemoryKeyStore::CloseKey(KeyHandle key) {
    return m_handles.erase(key) ? regerr::kSuccess : regerr::kInvalidHandle;
}

long MemoryKeyStore::SetValue(KeyHandle key, const std::string& name, uint32_t type,
                              const std::string& data) {
    // The value name matches regardless of case and takes the case given this time. Every
    // successful set is committed, even when nothing differs.
    const auto h = m_handles.find(key);
    if (h == m_handles.end()) return regerr::kInvalidHandle;
    const RegRoot root = h->second.root;
    KeyMap before = m_keys[static_cast<int>(root)];
    Key* k = Find(h->second);
    if (!k) return regerr::kKeyDeleted;
    k->values[Lower(name)] = Value{name, type, data};
    return CommitOrUndo(root, std::move(before));
}

// On entry, length is the room available counting a terminator; on success it is the name's length
// without it. For "Shell", 5 gives kMoreData with name untouched, while 6 gives length 5. The
// children are listed afresh on each call, so indexes shift if keys change between calls.
long MemoryKeyStore::EnumKey(KeyHandle key, uint32_t index, std::string& name, uint32_t& length) {
    const auto h = m_handles.find(key);
    if (h == m_handles.end()) return regerr::kInvalidHandle;
    if (!Find(h->second)) return regerr::kKeyDeleted;
    const auto children = ChildrenOf(m_keys[static_cast<int>(h->second.root)], h->second.lowerPath);
    if (index >= children.size()) return regerr::kNoMoreItems;
    const std::string& found = children[index]->second.name;
    if (found.size() + 1 > length) return regerr::kMoreData;
    name = found;
    length = static_cast<uint32_t>(found.size());
    return regerr::kSuccess;
}

// The root and keys with sub-keys give kAccessDenied, so a tree is deleted leaf first. The key's
// values go with it.
long MemoryKeyStore::DeleteKey(RegRoot root, const std::string& path) {
    const auto parts = SplitPath(path);
    if (!ValidPath(parts)) return regerr::kInvalidParameter;
    if (parts.empty()) return regerr::kAccessDenied;
    auto& keys = m_keys[static_cast<int>(root)];
    const std::string lower = Lower(path);
    const auto it = keys.find(lower);
    if (it == keys.end()) return regerr::kFileNotFound;
    if (!ChildrenOf(keys, lower).empty()) return regerr::kAccessDenied;
    KeyMap before = keys;
    keys.erase(lower);
    return CommitOrUndo(root, std::move(before));
}

// Works by path, not handle. A missing key and a missing value both give kFileNotFound, and the
// value's type is not returned.
long MemoryKeyStore::QueryValue(RegRoot root, const std::string& path, const std::string& name,
                                std::string& data) const {
    const auto& keys = m_keys[static_cast<int>(root)];
    const auto it = keys.find(Lower(path));
    if (it == keys.end()) return regerr::kFileNotFound;
    const auto v = it->second.values.find(Lower(name));
    if (v == it->second.values.end()) return regerr::kFileNotFound;
    data = v->second.data;
    return regerr::kSuccess;
}

bool MemoryKeyStore::KeyExists(RegRoot root, const std::string& path) const {
    return m_keys[static_cast<int>(root)].count(Lower(path)) != 0;
}

// Restores the stored case part by part: "software\foo" becomes "Software\Foo". A part with no key
// keeps its lowercase text.
std::string MemoryKeyStore::DisplayPath(RegRoot root, const std::string& lowerPath) const {
    const auto& keys = m_keys[static_cast<int>(root)];
    std::string out;
    std::string lower;
    for (const auto& part : SplitPath(lowerPath)) {
        lower += (lower.empty() ? "" : "\\") + part;
        const auto it = keys.find(lower);
        out += (out.empty() ? "" : "\\") + (it == keys.end() ? part : it->second.name);
    }
    return out;
}

// The root gets no line of its own, but its values are listed under the bare root name. A value
// with an empty name shows no brackets.
std::vector<std::string> MemoryKeyStore::Dump() const {
    std::vector<std::string> lines;
    for (RegRoot root : {RegRoot::ClassesRoot, RegRoot::CurrentUser}) {
        for (const auto& [lower, key] : m_keys[static_cast<int>(root)]) {
            const std::string full = std::string(RootName(root)) + (lower.empty() ? "" : "\\") +
                                     DisplayPath(root, lower);
            if (!lower.empty()) lines.push_back(full);
            for (const auto& [lowerName, value] : key.values)
                lines.push_back(full + (value.name.empty() ? "" : " [" + value.name + "]") + " = " +
                                value.data);
        }
    }
    return lines;
}

// --- FileKeyStore ---------------------------------------------------------------------------

namespace {

constexpr const char* kHeader = "QUORVANE-KEYS 1";

// Tabs and newlines separate fields and lines, so they never appear raw. Backslashes, which key
// paths contain, are doubled so Unescape can tell them from escapes.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A lone trailing backslash or an unknown escape throws, which the constructor treats as a corrupt
// file.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            throw Failure(failcode::kTypeMismatch,
                          "Type mismatch: dangling escape in the key store");
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                throw Failure(failcode::kTypeMismatch,
                              "Type mismatch: unknown escape in the key store");
        }
    }
    return out;
}

// Always returns at least one field ("" gives {""}), so f[0] can be read.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t p = line.find('\t', start);
        fields.push_back(line.substr(start, p == std::string::npos ? p : p - start));
        if (p == std::string::npos) return fields;
        start = p + 1;
    }
}

}  // namespace

// Any Load failure, including a read error other than a missing file, discards whatever Load had
// added. Both roots are left holding only an empty root key.
FileKeyStore::FileKeyStore(std::string path) : m_path(std::move(path)) {
    try {
        Load();
    } catch (...) {
        mFunctions::LogProcError("FileKeyStore.Load()");
        // Keep the unreadable file for the user and start afresh beside it.
        m_keys[0] = KeyMap{{"", Key{}}};
        m_keys[1] = KeyMap{{"", Key{}}};
        ::rename(m_path.c_str(), (m_path + ".corrupt").c_str());
    }
}

std::string FileKeyStore::DefaultPath() {
    return xdg::ConfigHome() + "/quorvane/keys";
}

// A missing file is an empty store. After the header, "K root path" selects a key and creates its
// missing ancestors, and "V type name data" sets a value on it. Blank lines are skipped; a V line
// before any K line, a wrong field count or an unknown tag throws.
void FileKeyStore::Load() {
    std::string text;
    if (!ReadWholeFile(m_path, text)) {
        if (errno == ENOENT) return;
        throw Failure(errno, std::string(std::strerror(errno)) + ": " + m_path);
    }
    size_t pos = 0;
    bool first = true;
    Key* current = nullptr;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // A last line without a newline is still read.
        pos = end + 1;
        if (first) {
            if (line != kHeader)
                throw Failure(failcode::kTypeMismatch, "Type mismatch: not a key store: " + m_path);
            first = false;
            continue;
        }
        if (line.empty()) continue;
        const auto f = SplitTabs(line);
        if (f[0] == "K" && f.size() == 3) {
            RegRoot root;
            if (f[1] == RootName(RegRoot::ClassesRoot))
                root = RegRoot::ClassesRoot;
            else if (f[1] == RootName(RegRoot::CurrentUser))
                root = RegRoot::CurrentUser;
            else
                throw Failure(failcode::kTypeMismatch,
                              "Type mismatch: unknown root in the key store");
            const auto parts = SplitPath(Unescape(f[2]));
            if (!ValidPath(parts))
                throw Failure(failcode::kTypeMismatch, "Type mismatch: bad key in the key store");
            auto& keys = m_keys[static_cast<int>(root)];
            std::string lower;
            for (const auto& part : parts) {
                lower += (lower.empty() ? "" : "\\") + Lower(part);
                // Serialize writes "a" before "a\b", so each key takes the case of its own K line.
                if (!keys.count(lower)) keys[lower].name = part;
            }
            current = &keys[lower];
        } else if (f[0] == "V" && f.size() == 4 && current) {
            char* endp = nullptr;
            const unsigned long type = std::strtoul(f[1].c_str(), &endp, 10);
            // strtoul must consume the whole field: "" and "7x" throw.
            if (f[1].empty() || *endp)
                throw Failure(failcode::kTypeMismatch, "Type mismatch: bad value type");
            const std::string name = Unescape(f[2]);
            current->values[Lower(name)] = Value{name, static_cast<uint32_t>(type), Unescape(f[3])};
        } else {
            throw Failure(failcode::kTypeMismatch,
                          "Type mismatch: bad line in the key store: " + m_path);
        }
    }
    if (first && !text.empty())
        throw Failure(failcode::kTypeMismatch, "Type mismatch: not a key store: " + m_path);
}

// The root key is written only when it has values; every other key is written even when empty, so
// empty keys survive a reload.
std::string FileKeyStore::Serialize() const {
    std::string out = std::string(kHeader) + "\n";
    for (RegRoot root : {RegRoot::ClassesRoot, RegRoot::CurrentUser}) {
        for (const auto& [lower, key] : m_keys[static_cast<int>(root)]) {
            if (lower.empty() && key.values.empty()) continue;
            out += std::string("K\t") + RootName(root) + "\t" + Escape(DisplayPath(root, lower)) +
                   "\n";
            for (const auto& [lowerName, v] : key.values)
                out += "V\t" + std::to_string(v.type) + "\t" + Escape(v.name) + "\t" +
                       Escape(v.data) + "\n";
        }
    }
    return out;
}

// An already missing file counts as success. Otherwise the full text replaces the file with
// owner-only mode 0600. Every exception is logged and becomes kRegistryIoFailed, and CommitOrUndo
// answers that by restoring the root.
long FileKeyStore::Commit() {
    try {
        // A store with nothing in it is no file at all, as before anything was stored.
        if (m_keys[0].size() == 1 && m_keys[1].size() == 1 && m_keys[0].at("").values.empty() &&
            m_keys[1].at("").values.empty()) {
            if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
                throw Failure(errno, std::string(std::strerror(errno)) + ": " + m_path);
            return regerr::kSuccess;
        }
        if (!ReplaceDurably(m_path, Serialize(), 0600))
            throw Failure(errno, std::string(std::strerror(errno)) + ": " + m_path);
        return regerr::kSuccess;
    } catch (...) {
        mFunctions::LogProcError("FileKeyStore.Commit()");
        return regerr::kRegistryIoFailed;
    }
}

}  // namespace qrvn
