#include "engine/device/StoredSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr const char* header = "quorvantelis-settings 1";
constexpr const char* footer = "#end ";

void Escape(std::string& out, const std::string& s)
{
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '=': out += "\\="; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
}

// Reads an escaped field up to an unescaped '=' (stopAtEquals) or the end.
// Sets pos to the stopping character. False on a bad escape.
bool Unescape(const std::string& line, std::size_t& pos, bool stopAtEquals, std::string& out)
{
    while (pos < line.size()) {
        char c = line[pos];
        if (c == '=' && stopAtEquals)
            return true;
        if (c == '=' || c == '\r' || c == '\0')
            return false; // the writer always escapes these
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 >= line.size())
            return false;
        switch (line[pos + 1]) {
        case '\\': out += '\\'; break;
        case '=': out += '='; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return false;
        }
        pos += 2;
    }
    return !stopAtEquals;
}

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

}

StoredSettings::StoredSettings(std::filesystem::path file)
    : file_(std::move(file))
{
    if (file_.empty())
        loaded_ = true;
}

StoredSettings::~StoredSettings() = default;

std::filesystem::path StoredSettings::DefaultFile()
{
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "quorvantelis" / "settings";
}

std::string StoredSettings::Encode(const std::map<std::string, std::string>& values)
{
    std::string out = header;
    out += '\n';
    for (auto& [k, v] : values) {
        Escape(out, k);
        out += '=';
        Escape(out, v);
        out += '\n';
    }
    out += footer;
    out += std::to_string(values.size());
    out += '\n';
    return out;
}

std::optional<std::map<std::string, std::string>> StoredSettings::Decode(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::size_t lineStart = 0;
    bool sawHeader = false;
    while (lineStart < text.size()) {
        std::size_t end = text.find('\n', lineStart);
        if (end == std::string::npos)
            return std::nullopt; // every line ends with a newline; a cut file does not
        std::string line = text.substr(lineStart, end - lineStart);
        lineStart = end + 1;
        if (!sawHeader) {
            if (line != header)
                return std::nullopt;
            sawHeader = true;
            continue;
        }
        if (line.starts_with(footer)) {
            std::string count = line.substr(std::strlen(footer));
            if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            if (lineStart != text.size() || count != std::to_string(values.size()))
                return std::nullopt;
            return values;
        }
        std::size_t pos = 0;
        std::string key, value;
        if (!Unescape(line, pos, true, key))
            return std::nullopt;
        ++pos;
        if (!Unescape(line, pos, false, value))
            return std::nullopt;
        if (!values.emplace(std::move(key), std::move(value)).second)
            return std::nullopt;
    }
    return std::nullopt;
}

void StoredSettings::EnsureLoaded() const
{
    if (loaded_)
        return;
    loaded_ = true;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec) && !ec)
        return; // a first run: nothing stored yet
    if (!std::filesystem::is_regular_file(file_, ec)) {
        Log::Warning("Stored settings could not be read from " + file_.string() + "; starting with empty settings");
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        Log::Warning("Stored settings could not be read from " + file_.string() + "; starting with empty settings");
        return;
    }
    auto decoded = Decode(text.str());
    if (!decoded) {
        Log::Warning("Stored settings file " + file_.string() + " is damaged; starting with empty settings");
        return;
    }
    values_ = std::move(*decoded);
}

bool StoredSettings::HasKey(const std::string& key) const
{
    EnsureLoaded();
    return values_.contains(key);
}

std::optional<std::string> StoredSettings::GetString(const std::string& key) const
{
    EnsureLoaded();
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::string StoredSettings::GetString(const std::string& key, const std::string& fallback) const
{
    return GetString(key).value_or(fallback);
}

void StoredSettings::SetString(const std::string& key, const std::string& value)
{
    EnsureLoaded();
    auto [it, inserted] = values_.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value)
            return;
        it->second = value;
    }
    dirty_ = true;
}

void StoredSettings::DeleteKey(const std::string& key)
{
    EnsureLoaded();
    if (values_.erase(key))
        dirty_ = true;
}

void StoredSettings::DeleteAll()
{
    EnsureLoaded();
    if (!values_.empty())
        dirty_ = true;
    values_.clear();
}

bool StoredSettings::Save()
{
    EnsureLoaded();
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    std::error_code ec;
    auto dir = file_.parent_path();
    if (!dir.empty())
        std::filesystem::create_directories(dir, ec);
    // The temporary file sits beside the target so that the rename stays on
    // one file system and is atomic: readers see the old file or the new one.
    auto temp = file_;
    temp += ".tmp" + std::to_string(::getpid());
    std::string data = Encode(values_);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("Stored settings could not be saved to " + file_.string() + ": " + ErrnoText());
        return false;
    }
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    std::string reason = ok ? std::string() : ErrnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = ErrnoText();
    }
    if (ok && ::rename(temp.c_str(), file_.c_str()) != 0) {
        ok = false;
        reason = ErrnoText();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        Log::Error("Stored settings could not be saved to " + file_.string() + ": " + reason);
        return false;
    }
    // Make the rename itself durable.
    if (int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    dirty_ = false;
    return true;
}

}
