#include "tools/station/SetStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "tools/station/SafeName.h"
#include "tools/station/Sha256.h"

namespace station {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("cannot create " + path.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            Fail("cannot write " + path.string());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        Fail("cannot finish " + path.string());
}

void SyncFolder(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}

SetStore::SetStore(fs::path root)
    : root_(std::move(root))
{
    if (fs::create_directories(root_))
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
}

std::string SetStore::UtcStamp(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

std::string SetStore::JsonString(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

fs::path SetStore::Store(const ParsedMessage& parsed, std::span<const std::uint8_t> message, const std::string& sender,
    std::chrono::system_clock::time_point when)
{
    std::string temp = (root_ / (std::string(TEMP_PREFIX) + "XXXXXX")).string();
    if (!::mkdtemp(temp.data()))
        Fail("cannot make a folder in " + root_.string());
    fs::path tempPath(temp);
    try {
        ::chmod(tempPath.c_str(), 0700);
        std::string stamp = UtcStamp(when);
        std::string manifest = "{\n  \"name\": " + JsonString(parsed.name) + ",\n  \"sender\": " + JsonString(sender)
            + ",\n  \"time\": " + JsonString(stamp) + ",\n  \"photos\": [";
        for (std::size_t i = 0; i < parsed.photos.size(); ++i) {
            auto& p = parsed.photos[i];
            auto bytes = message.subspan(p.offset, p.size);
            WriteFile(tempPath / (p.kind + ".jpg"), bytes);
            manifest += std::string(i ? "," : "") + "\n    { \"kind\": " + JsonString(p.kind) + ", \"size\": "
                + std::to_string(p.size) + ", \"sha256\": " + JsonString(Sha256Hex(bytes)) + " }";
        }
        manifest += parsed.photos.empty() ? "]\n}\n" : "\n  ]\n}\n";
        WriteFile(tempPath / "manifest.json",
            std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
        SyncFolder(tempPath);

        std::string base = stamp + "-" + SafeName(parsed.name);
        for (int n = 1; n < 10000; ++n) {
            fs::path target = root_ / (n == 1 ? base : base + "-" + std::to_string(n));
            // Never over an existing set.
            if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
                SyncFolder(root_);
                return target;
            }
            if (errno != EEXIST)
                Fail("cannot rename into " + target.string());
        }
        errno = EEXIST;
        Fail("no free folder name for " + base);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(tempPath, ignored);
        throw;
    }
}

void SetStore::RemoveLeftovers()
{
    std::error_code ec;
    for (auto& e : fs::directory_iterator(root_, ec))
        if (e.path().filename().string().starts_with(TEMP_PREFIX))
            fs::remove_all(e.path(), ec);
}

}
