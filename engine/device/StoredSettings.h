#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace engine {

// Persistent string key-value store: one file in the user's data folder,
// written atomically on Save(). A damaged file gives a warning and empty
// settings, never a failure.
class StoredSettings {
public:
    // An empty path keeps the settings in memory only.
    explicit StoredSettings(std::filesystem::path file = {});
    virtual ~StoredSettings();

    static std::filesystem::path DefaultFile(); // $XDG_DATA_HOME/quorvantelis/settings (or ~/.local/share/...)

    bool HasKey(const std::string& key) const;
    std::optional<std::string> GetString(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& fallback) const;
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file (temporary file + rename). SetString does not save by itself.
    void Save();

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, std::string> values_;
};

}
