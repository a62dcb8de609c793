#pragma once
// A store of keys and named string values with the two roots and the result codes that the
// registration logic expects of the Windows registry: 0 success, 2 missing key or value,
// 259 no more items. Key paths use "\" between names, which compare case-insensitively
// (ASCII) and keep the case they were created with; "" is the root itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qrvn {

enum class RegRoot { ClassesRoot = 0, CurrentUser = 1 };

namespace regerr {
inline constexpr long kSuccess = 0;
inline constexpr long kFileNotFound = 2;
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidHandle = 6;
inline constexpr long kInvalidParameter = 87;
inline constexpr long kMoreData = 234;
inline constexpr long kNoMoreItems = 259;
inline constexpr long kRegistryIoFailed = 1016;
inline constexpr long kKeyDeleted = 1018;
}  // namespace regerr

inline constexpr uint32_t REG_SZ = 1;

// 0 is never a valid handle.
using KeyHandle = uint32_t;

class IKeyStore {
  public:
    virtual ~IKeyStore() = default;
    // Opens an existing key; 2 when it is missing (key is then 0).
    virtual long OpenKey(RegRoot root, const std::string& path, KeyHandle& key) = 0;
    // Opens the key, creating it and every missing parent first.
    virtual long CreateKey(RegRoot root, const std::string& path, KeyHandle& key) = 0;
    virtual long CloseKey(KeyHandle key) = 0;
    // An empty name is the key's default value.
    virtual long SetValue(KeyHandle key, const std::string& name, uint32_t type,
                          const std::string& data) = 0;
    // The name of the index-th sub-key in name order; 259 past the last. length is the
    // buffer's size in characters on entry (room for a terminating zero included) and the
    // name's length on return; 234 when the name does not fit.
    virtual long EnumKey(KeyHandle key, uint32_t index, std::string& name, uint32_t& length) = 0;
    // Deletes a key that has no sub-keys: 5 while it has some, 2 when it is missing.
    virtual long DeleteKey(RegRoot root, const std::string& path) = 0;
    // Reads a value without opening a handle; 2 when the key or the value is missing.
    virtual long QueryValue(RegRoot root, const std::string& path, const std::string& name,
                            std::string& data) const = 0;
    virtual bool KeyExists(RegRoot root, const std::string& path) const = 0;
    // Where the keys are kept, for messages; empty when nowhere in particular.
    virtual std::string Where() const { return {}; }
};

// Keys in memory. Every change is handed to Commit(); when that fails the change is undone
// and the operation answers 1016.
class MemoryKeyStore : public IKeyStore {
  public:
    long OpenKey(RegRoot root, const std::string& path, KeyHandle& key) override;
    long CreateKey(RegRoot root, const std::string& path, KeyHandle& key) override;
    long CloseKey(KeyHandle key) override;
    long SetValue(KeyHandle key, const std::string& name, uint32_t type,
                  const std::string& data) override;
    long EnumKey(KeyHandle key, uint32_t index, std::string& name, uint32_t& length) override;
    long DeleteKey(RegRoot root, const std::string& path) override;
    long QueryValue(RegRoot root, const std::string& path, const std::string& name,
                    std::string& data) const override;
    bool KeyExists(RegRoot root, const std::string& path) const override;

    // Every key with its values as lines "ROOT\path" and "ROOT\path = data" (named values
    // as "ROOT\path [name] = data"), in name order; for tests and diagnostics.
    std::vector<std::string> Dump() const;
    size_t OpenHandleCount() const { return m_handles.size(); }

  protected:
    struct Value {
        std::string name;
        uint32_t type = REG_SZ;
        std::string data;
    };
    struct Key {
        std::string name;                     // the last path element, case kept
        std::map<std::string, Value> values;  // by lower-case name
    };
    // By lower-case full path; "" is the root, always present.
    using KeyMap = std::map<std::string, Key>;

    virtual long Commit() { return regerr::kSuccess; }
    // The display path of a key ("Software\Classes"), from its lower-case path.
    std::string DisplayPath(RegRoot root, const std::string& lowerPath) const;
    static const char* RootName(RegRoot root);

    KeyMap m_keys[2] = {KeyMap{{"", Key{}}}, KeyMap{{"", Key{}}}};

  private:
    struct OpenKeyRef {
        RegRoot root;
        std::string lowerPath;
    };
    Key* Find(const OpenKeyRef& ref);
    long NewHandle(RegRoot root, const std::string& lowerPath, KeyHandle& key);
    long CommitOrUndo(RegRoot root, KeyMap&& before);

    std::map<KeyHandle, OpenKeyRef> m_handles;
    KeyHandle m_next = 1;
};

// Keys kept per user in one text file, rewritten through a temporary file and a rename after
// every change; the file goes when the store is left empty. A file that cannot be read is set aside
// as "<file>.corrupt" (logged) and the store starts empty.
class FileKeyStore final : public MemoryKeyStore {
  public:
    explicit FileKeyStore(std::string path = DefaultPath());
    // $XDG_CONFIG_HOME/quorvane/keys, else ~/.config/quorvane/keys.
    static std::string DefaultPath();
    const std::string& Path() const { return m_path; }
    std::string Where() const override { return m_path; }

  protected:
    long Commit() override;

  private:
    void Load();
    std::string Serialize() const;
    std::string m_path;
};

}  // namespace qrvn
