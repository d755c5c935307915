/*
 * Turns a set's queue record into JSON and back, and replaces it on disk as a whole. Save opens
 * the folder and leaves the work to SaveAt, which writes a hidden temporary file, syncs it and
 * renames it into place, so a reader meets either the old record or the new one. Load and FromJson
 * give nothing for a damaged record instead of a partly filled one.
 */
#include "tools/station/dicom/ForwardRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "base/Json.h"
#include "tools/station/dicom/Json.h"

namespace station::dicom {

namespace {

// Lives in the set's own folder because a rename is atomic only within one file system. The name
// is fixed, so one folder must not have two writers at once.
constexpr const char* TEMP_NAME = ".forward.json.new";

}

std::string ForwardRecord::ToJson() const
{
    std::string out = "{\n  \"state\": \"" + std::string(forwarded ? "forwarded" : "waiting") + "\",\n  \"attempts\": "
        + std::to_string(attempts) + ",\n  \"last_error\": " + base::JsonString(lastError) + ",\n  \"last_attempt\": "
        + base::JsonString(lastAttempt) + ",\n  \"instances\": {";
    for (std::size_t i = 0; i < instances.size(); ++i)
        out += std::string(i ? "," : "") + "\n    " + base::JsonString(instances[i].first) + ": "
            + (instances[i].second ? "\"stored\"" : "\"waiting\"");
    out += instances.empty() ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

std::optional<ForwardRecord> ForwardRecord::FromJson(std::string_view text)
{
    auto j = Json::Parse(text);
    if (!j || j->type != Json::Type::Object)
        return std::nullopt;
    auto* state = j->Find("state");
    auto* attempts = j->Find("attempts");
    auto* error = j->Find("last_error");
    auto* last = j->Find("last_attempt");
    auto* instances = j->Find("instances");
    // state, attempts and instances are required; the two "last" fields are optional and stay
    // empty when missing or of another type.
    if (!state || state->type != Json::Type::String || (state->string != "waiting" && state->string != "forwarded")
        || !attempts || attempts->type != Json::Type::Number || !std::isfinite(attempts->number) || attempts->number < 0
        || !instances || instances->type != Json::Type::Object)
        return std::nullopt;
    ForwardRecord r;
    r.forwarded = state->string == "forwarded";
    // Capped before the cast, since converting a double too large for long is undefined: 1e12
    // becomes 1000000000, and 2.7 becomes 2.
    r.attempts = attempts->number > 1e9 ? 1000000000L : static_cast<long>(attempts->number);
    if (error && error->type == Json::Type::String)
        r.lastError = error->string;
    if (last && last->type == Json::Type::String)
        r.lastAttempt = last->string;
    for (auto& [uid, s] : instances->object) {
        // One unknown value rejects the whole record, so an instance is never guessed to be
        // stored.
        if (s.type != Json::Type::String || (s.string != "stored" && s.string != "waiting"))
            return std::nullopt;
        r.instances.emplace_back(uid, s.string == "stored");
    }
    return r;
}

std::optional<ForwardRecord> ForwardRecord::Load(const std::filesystem::path& folder)
{
    std::ifstream in(folder / FILE_NAME, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 1024 * 1024)
        return std::nullopt;
    return FromJson(text);
}

void ForwardRecord::SaveAt(int folderFd) const
{
    auto text = ToJson();
    int fd = ::openat(folderFd, TEMP_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), std::string("cannot write ") + FILE_NAME);
    std::size_t done = 0;
    int error = 0;
    // A short write continues from done, and EINTR simply tries again.
    while (done < text.size() && !error) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    // Must come before the rename: otherwise a crash could leave the final name on a file whose
    // data never reached the disk.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::renameat(folderFd, TEMP_NAME, folderFd, FILE_NAME) != 0)
        error = errno;
    // The rename is the last step that can fail, so on an error the previous record is still in
    // place and only the temporary file goes.
    if (error) {
        ::unlinkat(folderFd, TEMP_NAME, 0);
        throw std::system_error(error, std::generic_category(), std::string("cannot write ") + FILE_NAME);
    }
    ::fsync(folderFd);
}

void ForwardRecord::Save(const std::filesystem::path& folder) const
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + folder.string());
    try {
        SaveAt(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::string ForwardRecord::UtcNow()
{
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}
