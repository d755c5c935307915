#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace engine {

// Persistent string key-value store: one file in the user's data folder,
// written atomically on Save(). A damaged file gives a warning and empty
// settings, never a failure.
//
// The file is read on first use, not on construction, so that an engine made
// only to be given other settings (the test harness) never reads the user's.
// Keys and values are arbitrary byte strings (UTF-8 in practice).
class StoredSettings {
public:
    // An empty path keeps the settings in memory only.
    explicit StoredSettings(std::filesystem::path file = {});
    virtual ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    static std::filesystem::path DefaultFile(); // $XDG_DATA_HOME/quorvantelis/settings (or ~/.local/share/...)

    bool HasKey(const std::string& key) const;
    std::optional<std::string> GetString(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& fallback) const;
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file (temporary file + fsync + rename). SetString does not
    // save by itself. False (and an error in the log) when the file could not
    // be written; the values stay in memory. Saving in-memory settings does
    // nothing and succeeds.
    bool Save();
    // Whether there are changes that Save() has not written yet.
    bool HasUnsavedChanges() const { return dirty_; }

    const std::filesystem::path& File() const { return file_; }

    // The file format, exposed for tests: a header line, one "key=value" line
    // per entry with '\\', '=', newline, carriage return and NUL escaped, and
    // a closing line with the entry count so that truncation is detected.
    static std::string Encode(const std::map<std::string, std::string>& values);
    // None when the text is not a complete settings file.
    static std::optional<std::map<std::string, std::string>> Decode(const std::string& text);

private:
    void EnsureLoaded() const;

    std::filesystem::path file_;
    mutable std::map<std::string, std::string> values_;
    mutable bool loaded_ { false };
    bool dirty_ { false };
};

}
