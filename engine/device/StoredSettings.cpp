/*
 * Holds string settings in a map and keeps them in one text file: a header line, an escaped
 * key=value line for each entry and a closing line with the count. The file is read on first use,
 * not on construction. Changes touch only the map and mark it dirty; Save writes the whole file
 * anew through a temporary one. A file that cannot be understood is moved aside, and if that
 * fails, keepFile_ blocks later saves. With an empty path the settings live in memory only.
 */
#include "engine/device/StoredSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Decode checks the number here against FORMAT_VERSION, so the two must agree or saved files could
// not be read back.
constexpr const char* header = "quorvantelis-settings 1";
constexpr const char* footer = "#end ";

// Keys also escape '#', so that no entry line can look like the closing line.
void Escape(std::string& out, const std::string& s, bool isKey)
{
    // No raw newline or '=' gets through, so an entry stays on one line and its first unescaped
    // '=' is the separator: key "a=b" with value "c=d" becomes a\=b=c\=d.
    for (char c : s) {
        if (c == '#' && isKey) {
            out += "\\#";
            continue;
        }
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
        // A backslash with nothing after it is half an escape.
        if (pos + 1 >= line.size())
            return false;
        switch (line[pos + 1]) {
        case '\\': out += '\\'; break;
        case '=': out += '='; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case '#': out += '#'; break;
        default: return false;
        }
        pos += 2;
    }
    // Running out of text is the normal end of a value, but in a key it means that the separator
    // is missing.
    return !stopAtEquals;
}

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // call interrupted by a signal is repeated; on other errors errno is left for the caller's
        // message.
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
    // Without a file there is nothing to read, so EnsureLoaded returns at once.
    if (file_.empty())
        loaded_ = true;
}

StoredSettings::~StoredSettings() = default;

std::filesystem::path StoredSettings::DefaultFile()
{
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is passed over, as it would mean a different file in each working
    // directory.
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
    // The map is sorted by key, so equal settings give identical bytes. The count at the end lets
    // Decode notice lost entries.
    for (auto& [k, v] : values) {
        Escape(out, k, true);
        out += '=';
        Escape(out, v, false);
        out += '\n';
    }
    out += footer;
    out += std::to_string(values.size());
    out += '\n';
    return out;
}

StoredSettings::Decoded StoredSettings::Decode(const std::string& whole)
{
    Decoded d;
    std::string_view text = whole;
    // A leading UTF-8 byte order mark would spoil the header comparison.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.empty()) {
        d.problem = "is empty";
        return d;
    }
    std::vector<std::string_view> lines;
    bool unterminated = false;
    // The loop stops when start reaches the size, so the final newline adds no empty line. As the
    // text is not empty, there is at least one line for lines[0].
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            unterminated = true; // a cut file: its last line may be cut too
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        // This also lets a file with CRLF line ends be read.
        if (line.ends_with('\r'))
            line.remove_suffix(1); // the writer escapes every carriage return
        lines.push_back(line);
        start = end + 1;
    }

    std::string_view headerLine = lines[0];
    // The name includes the space after it, so the version must be set apart by one. The min()
    // below keeps substr from throwing when the line is shorter than the name.
    std::string_view name = std::string_view(header).substr(0, std::string_view(header).find(' ') + 1);
    std::string_view version = headerLine.substr(std::min(headerLine.size(), name.size()));
    // Tested before the general check, so that a file holding just "quorvantelis-set" is reported
    // as cut short and not as something foreign.
    if (unterminated && lines.size() == 1 && std::string_view(header).starts_with(headerLine)) {
        d.problem = "is cut short before its first line ends";
        return d;
    }
    // At most nine digits fit a 32-bit int, so std::stoi below cannot throw.
    if (!headerLine.starts_with(name) || version.empty() || version.size() > 9
        || version.find_first_not_of("0123456789") != std::string_view::npos) {
        d.problem = "is not a settings file";
        return d;
    }
    if (int v = std::stoi(std::string(version)); v != FORMAT_VERSION) {
        d.problem = "was written in format " + std::string(version) + ", which this version does not read";
        return d;
    }

    // From here on readable entries are kept, whatever else is wrong. Whole is given only at the
    // end.
    d.verdict = Decoded::Verdict::Partial;
    bool sawEnd = false;
    bool countRight = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line(lines[i]);
        bool last = i + 1 == lines.size();
        // A cut last line is not used even if it parses: "name=abcdef" cut to "name=abc" would
        // pass as a valid entry. Skipped lines are recorded counting from 1.
        if (sawEnd || (last && unterminated)) {
            d.skippedLines.push_back(i + 1);
            continue;
        }
        if (line.starts_with(footer)) {
            std::string count = line.substr(std::strlen(footer));
            sawEnd = true;
            // Skipped lines count as entries: with "#end 3", two good lines and one bad one match
            // the count, and the bad one still keeps the verdict at Partial. Comparing as text
            // avoids overflow on a huge number.
            countRight = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos
                && count == std::to_string(d.values.size() + d.skippedLines.size());
            if (!countRight)
                d.problem = "has an end marker with the wrong count of entries";
            continue;
        }
        std::size_t pos = 0;
        std::string key, value;
        bool ok = Unescape(line, pos, true, key);
        if (ok) {
            // Steps over the '=' on which the key ended.
            ++pos;
            ok = Unescape(line, pos, false, value);
        }
        // emplace does not overwrite, so for a repeated key the first value stays and the later
        // line is listed as skipped.
        if (!ok || !d.values.emplace(std::move(key), std::move(value)).second)
            d.skippedLines.push_back(i + 1);
    }
    if (!sawEnd)
        d.problem = "ends before its end marker";
    if (sawEnd && countRight && d.skippedLines.empty())
        d.verdict = Decoded::Verdict::Whole;
    return d;
}

namespace {

std::string UtcStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

std::string LineList(const std::vector<std::size_t>& lines)
{
    std::string out = lines.size() == 1 ? "line " : "lines ";
    // Twelve lines are shown as the first ten "and 2 more", which keeps the log message short.
    for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
        out += (i ? ", " : "") + std::to_string(lines[i]);
    if (lines.size() > 10)
        out += " and " + std::to_string(lines.size() - 10) + " more";
    return out;
}

}

void StoredSettings::MoveAside(const std::string& problem) const
{
    // link() refuses an existing name, so an earlier damaged copy is never
    // replaced; the second of two in the same second gets a counter.
    std::string base = file_.string() + ".damaged-" + UtcStamp();
    std::string aside = base;
    int err = 0;
    for (int n = 1; n < 1000; ++n) {
        if (::link(file_.c_str(), aside.c_str()) == 0) {
            err = 0;
            break;
        }
        err = errno;
        // Another name only helps when this one is taken, so other errors end the search. The
        // names tried are base, base-1, base-2 and so on.
        if (err != EEXIST)
            break;
        aside = base + "-" + std::to_string(n);
    }
    // The old name goes only once the new one exists, so the contents have a name throughout.
    if (err == 0 && ::unlink(file_.c_str()) != 0)
        err = errno;
    if (err != 0) {
        // Save refuses to write while this is set, which keeps the damaged file from being
        // replaced.
        keepFile_ = "the damaged file " + file_.string() + " could not be moved aside (" + std::strerror(err) + ")";
        Log::Warning("Stored settings file " + file_.string() + " " + problem + "; it could not be moved aside as "
            + aside + ": " + std::strerror(err) + "; starting with empty settings, which will not be saved over it");
        return;
    }
    Log::Warning("Stored settings file " + file_.string() + " " + problem + "; moved aside as " + aside
        + "; starting with empty settings");
}

void StoredSettings::EnsureLoaded() const
{
    if (loaded_)
        return;
    // Set before reading, so a failed load is not tried again and its warning is logged once.
    loaded_ = true;
    std::error_code ec;
    auto status = std::filesystem::status(file_, ec);
    // This comes before the test of ec because a missing file can set ec as well.
    if (status.type() == std::filesystem::file_type::not_found)
        return; // a first run: nothing stored yet
    if (ec || !std::filesystem::is_regular_file(status)) {
        Log::Warning("Stored settings could not be read from " + file_.string() + ": "
            + (ec ? ec.message() : std::string("not a regular file")) + "; starting with empty settings");
        return;
    }
    // Checked before reading, so an oversized file is not pulled into memory.
    auto size = std::filesystem::file_size(file_, ec);
    if (!ec && size > MAX_FILE_SIZE) {
        MoveAside("is larger than " + std::to_string(MAX_FILE_SIZE / 1024 / 1024) + " MB");
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it passes the check below and Decode
    // reports it as empty.
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        Log::Warning("Stored settings could not be read from " + file_.string() + ": " + ErrnoText()
            + "; starting with empty settings");
        return;
    }
    auto decoded = Decode(text.str());
    switch (decoded.verdict) {
    case Decoded::Verdict::Unreadable:
        MoveAside("is damaged: it " + decoded.problem);
        return;
    case Decoded::Verdict::Partial: {
        std::string what;
        if (!decoded.skippedLines.empty())
            what = "skipped " + LineList(decoded.skippedLines) + ", which could not be read";
        if (!decoded.problem.empty())
            what += (what.empty() ? "it " : "; it ") + decoded.problem;
        Log::Warning("Stored settings file " + file_.string() + " is partly damaged: " + what + "; kept "
            + std::to_string(decoded.values.size()) + " entries");
        break;
    }
    case Decoded::Verdict::Whole:
        break;
    }
    values_ = std::move(decoded.values);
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
    // The optional tells a missing key from a stored empty string.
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
    // try_emplace leaves an existing entry alone, so one lookup serves both cases. Storing an
    // equal value does not mark the settings dirty.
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
    // Without this, a Save before any other access would write an empty map over the stored
    // settings. Loading can also set keepFile_, which is tested below.
    EnsureLoaded();
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    if (!keepFile_.empty()) {
        ReportSaveFailure("Stored settings are not saved: " + keepFile_);
        return false;
    }
    std::error_code ec;
    auto dir = file_.parent_path();
    // create_directories also returns false when the folder already exists, so only ec tells a
    // failure. An empty dir means the working directory.
    if (!dir.empty() && !std::filesystem::create_directories(dir, ec) && ec) {
        ReportSaveFailure("Stored settings could not be saved to " + file_.string() + ": the folder " + dir.string()
            + " could not be made: " + ec.message());
        return false;
    }
    // The temporary file sits beside the target so that the rename stays on
    // one file system and is atomic: readers see the old file or the new one.
    auto temp = file_;
    // The process id keeps two running processes from writing to the same temporary file.
    temp += ".tmp" + std::to_string(::getpid());
    std::string data = Encode(values_);
    // Mode 0600 gives access to the owner only, and O_TRUNC clears what an earlier run may have
    // left under this name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportSaveFailure("Stored settings could not be saved to " + file_.string() + ": creating " + temp.string()
            + " failed: " + ErrnoText());
        return false;
    }
    std::string failed;
    // The data is flushed before the rename, so that after a crash the real name does not lead to
    // contents that never reached the disk.
    if (!WriteAll(fd, data))
        failed = "writing " + temp.string() + " failed: " + ErrnoText();
    else if (::fsync(fd) != 0)
        failed = "flushing " + temp.string() + " failed: " + ErrnoText();
    // The file is closed even after a failed write, but the first error is the one reported.
    if (::close(fd) != 0 && failed.empty())
        failed = "closing " + temp.string() + " failed: " + ErrnoText();
    if (failed.empty() && ::rename(temp.c_str(), file_.c_str()) != 0)
        failed = "renaming " + temp.string() + " over it failed: " + ErrnoText();
    if (!failed.empty()) {
        ::unlink(temp.c_str());
        ReportSaveFailure("Stored settings could not be saved to " + file_.string() + ": " + failed);
        return false;
    }
    // Make the rename itself durable.
    if (int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // Reached even if the folder could not be synced, since the new file is already in place. The
    // failing returns above leave dirty_ as it was.
    dirty_ = false;
    lastSaveFailure_.clear();
    return true;
}

// A folder that stays read-only would otherwise give the same error at
// every save; it is reported again only once it changes or after a success.
void StoredSettings::ReportSaveFailure(const std::string& message)
{
    if (message == lastSaveFailure_)
        return;
    lastSaveFailure_ = message;
    Log::Error(message);
}

}
