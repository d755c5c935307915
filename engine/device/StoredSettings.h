#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Persistent string key-value store: one file in the user's data folder,
// written atomically on Save(). Damage never makes it fail: a file with some
// bad lines keeps every good one (one warning names the file and the lines);
// a file that cannot be read at all, is over MAX_FILE_SIZE or was written in
// a newer format is moved aside as "<file>.damaged-<UTC time>" before anything
// can be saved over it, and the settings start empty.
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

    static constexpr std::uintmax_t MAX_FILE_SIZE = 1024 * 1024;
    static constexpr int FORMAT_VERSION = 1;

    // The file format, exposed for tests: a header line with the format
    // version, one "key=value" line per entry with '\\', '=', '#' (in keys),
    // newline, carriage return and NUL escaped, and a closing line with the
    // entry count so that truncation is detected.
    static std::string Encode(const std::map<std::string, std::string>& values);

    struct Decoded {
        enum class Verdict {
            Whole, // every line read, end marker and count right
            Partial, // values holds the lines that could be read
            Unreadable, // not a settings file of a format this reads
        };
        Verdict verdict { Verdict::Unreadable };
        std::map<std::string, std::string> values;
        std::vector<std::size_t> skippedLines; // counted from 1
        std::string problem; // what is wrong, for the warning
    };
    // Reads what can be read. A byte-order mark and CRLF line ends are taken
    // as they come; a line that is not well-formed (or repeats a key, or
    // follows the end marker) is skipped, as is an unterminated last line.
    static Decoded Decode(const std::string& text);

private:
    void EnsureLoaded() const;
    void MoveAside(const std::string& problem) const;
    void ReportSaveFailure(const std::string& message);

    std::filesystem::path file_;
    mutable std::map<std::string, std::string> values_;
    mutable bool loaded_ { false };
    // Set when a damaged file could not be moved aside: saving would destroy it.
    mutable std::string keepFile_;
    bool dirty_ { false };
    std::string lastSaveFailure_;
};

}
