/*
 * Turns a forward record into JSON text and back, and replaces it on disk so that a reader sees
 * either the old or the new version whole. Save opens the folder and calls SaveAt, which runs
 * Prepare and then Commit. Prepare writes and syncs a temporary file, and Commit renames it over
 * the record and syncs the folder. A caller may also run the two halves itself, with other work
 * between them, and must then end with Commit or Discard. FromJson rejects text it cannot fully
 * trust to resume from, so Load gives either a usable record or none.
 */
#include "tools/station/dicom/ForwardRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>

#include "base/Json.h"
#include "base/Utf8.h"
#include "tools/station/dicom/Json.h"
#include "tools/station/dicom/UidRoot.h"

namespace station::dicom {

namespace {

int DoSync(const ForwardRecord::Sync& sync, int fd) { return sync ? sync(fd) : ::fsync(fd); }

// A count must be a whole number of zero or more: 3 is taken, -1 and 3.5 give none.
std::optional<long> Count(const Json* j)
{
    if (!j || j->type != Json::Type::Number || !std::isfinite(j->number) || j->number < 0
        || j->number != std::floor(j->number))
        return std::nullopt;
    // The cap keeps the cast in range where long has 32 bits: 5e12 becomes 1000000000.
    return j->number > 1e9 ? 1000000000L : static_cast<long>(j->number);
}

}

std::string_view ForwardRecord::StateName(State s)
{
    switch (s) {
    case State::Waiting: return "waiting";
    case State::Forwarded: return "forwarded";
    case State::Parked: return "parked";
    }
    // Reached only by a value outside the enum.
    return "waiting";
}

std::size_t ForwardRecord::StoredCount() const
{
    return static_cast<std::size_t>(std::count_if(instances.begin(), instances.end(), [](auto& i) { return i.second; }));
}

std::string ForwardRecord::ToJson() const
{
    std::string out = "{\n  \"state\": \"" + std::string(StateName(state)) + "\",\n  \"sequence\": "
        + std::to_string(sequence) + ",\n  \"attempts\": " + std::to_string(attempts) + ",\n  \"failures\": "
        + std::to_string(failures) + ",\n  \"last_error\": " + base::JsonString(lastError)
        + ",\n  \"last_attempt\": " + base::JsonString(lastAttempt) + ",\n  \"instances\": {";
    for (std::size_t i = 0; i < instances.size(); ++i)
        out += std::string(i ? "," : "") + "\n    " + base::JsonString(instances[i].first) + ": "
            + (instances[i].second ? "\"stored\"" : "\"waiting\"");
    out += instances.empty() ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

// State, attempts and instances are required, and a wrong value in one of them rejects the whole
// record. A missing "failures" or "sequence" leaves 0, but one that is present must be valid.
std::optional<ForwardRecord> ForwardRecord::FromJson(std::string_view text)
{
    // Written by us as UTF-8: anything else was changed by someone else.
    if (!base::Utf8::IsWellFormed(text))
        return std::nullopt;
    auto j = Json::Parse(text);
    if (!j || j->type != Json::Type::Object)
        return std::nullopt;
    auto* state = j->Find("state");
    auto* error = j->Find("last_error");
    auto* last = j->Find("last_attempt");
    auto* instances = j->Find("instances");
    auto attempts = Count(j->Find("attempts"));
    if (!state || state->type != Json::Type::String || !attempts || !instances || instances->type != Json::Type::Object)
        return std::nullopt;
    ForwardRecord r;
    if (state->string == "waiting")
        r.state = State::Waiting;
    else if (state->string == "forwarded")
        r.state = State::Forwarded;
    else if (state->string == "parked")
        r.state = State::Parked;
    else
        return std::nullopt;
    r.attempts = *attempts;
    // Records written before these members came have neither.
    if (auto* f = j->Find("failures")) {
        auto n = Count(f);
        if (!n)
            return std::nullopt;
        r.failures = *n;
    }
    if (auto* s = j->Find("sequence")) {
        // 9e15 lies just below 2^53, so every whole number up to it is held exactly by a double
        // and sequence numbers stay distinct.
        if (s->type != Json::Type::Number || !std::isfinite(s->number) || s->number < 0 || s->number > 9e15
            || s->number != std::floor(s->number))
            return std::nullopt;
        r.sequence = static_cast<std::uint64_t>(s->number);
    }
    // The two texts play no part in what is sent, so a missing or mistyped one is left empty and
    // the record stays usable.
    if (error && error->type == Json::Type::String)
        r.lastError = error->string;
    if (last && last->type == Json::Type::String)
        r.lastAttempt = last->string;
    // A UID listed twice could be both stored and waiting, so a repeat rejects the record.
    std::set<std::string> seen;
    for (auto& [uid, s] : instances->object) {
        if (s.type != Json::Type::String || (s.string != "stored" && s.string != "waiting") || !UidRoot::ValidUid(uid)
            || !seen.insert(uid).second)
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
    std::string text;
    std::array<char, 65536> buf;
    // The last, short read sets the stream's fail state but still delivers bytes, which gcount
    // shows.
    while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
        text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > 1024 * 1024)
            return std::nullopt;
    }
    return FromJson(text);
}

void ForwardRecord::Prepare(int folderFd, const Sync& sync) const
{
    auto text = ToJson();
    // O_TRUNC overwrites a temporary file left by an interrupted write, and O_NOFOLLOW makes the
    // open fail when the name is a symbolic link.
    int fd = ::openat(folderFd, TEMP_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), std::string("cannot write ") + FILE_NAME);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && !error) {
        // A write may take only part of the text, so the loop goes on from `done`; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    // The content must be on the disk before the rename, or a power cut could leave the final name
    // on an incomplete file. EIO stands in when a Sync function fails without setting errno.
    if (!error && DoSync(sync, fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && !error)
        error = errno;
    // The first error was saved because the clean-up call may change errno.
    if (error) {
        ::unlinkat(folderFd, TEMP_NAME, 0);
        throw std::system_error(error, std::generic_category(), std::string("cannot write ") + FILE_NAME);
    }
}

void ForwardRecord::Commit(int folderFd, const Sync& sync)
{
    if (::renameat(folderFd, TEMP_NAME, folderFd, FILE_NAME) != 0) {
        int error = errno;
        ::unlinkat(folderFd, TEMP_NAME, 0);
        throw std::system_error(error, std::generic_category(), std::string("cannot write ") + FILE_NAME);
    }
    // The new record is already in place here; a failure means only that the rename may not
    // survive a power cut.
    if (DoSync(sync, folderFd) != 0)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), std::string("cannot sync ") + FILE_NAME);
}

void ForwardRecord::Discard(int folderFd) { ::unlinkat(folderFd, TEMP_NAME, 0); }

void ForwardRecord::SaveAt(int folderFd, const Sync& sync) const
{
    Prepare(folderFd, sync);
    Commit(folderFd, sync);
}

void ForwardRecord::Save(const std::filesystem::path& folder, const Sync& sync) const
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + folder.string());
    try {
        SaveAt(fd, sync);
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
