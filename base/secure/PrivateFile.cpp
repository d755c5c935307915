/*
 * Keeps small private files on a POSIX system: a folder closed to other users, whole-file reads,
 * replacement by rename and a lock between processes. WriteAtomically does not lock, so callers
 * that read, decide and then write hold a FileLock around the whole sequence. Failures become
 * exceptions carrying the system's error text.
 */
#include "base/secure/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

namespace secure {

namespace {

// Reads errno, so it has to be called before any close or unlink, which could overwrite the error
// being reported. The callers build the exception first, clean up and then throw it.
std::runtime_error Failure(const std::string& what, const std::filesystem::path& p)
{
    return std::runtime_error(what + " " + p.string() + ": " + std::strerror(errno));
}

void SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}

void MakePrivateFolder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Failure("cannot create", folder);
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(folder.string() + " is not a folder");
    // Only group and other bits trigger the change; a folder without them keeps its mode.
    if ((st.st_mode & 077) && ::chmod(folder.c_str(), 0700) != 0)
        throw Failure("cannot make private", folder);
}

void WriteAtomically(const std::filesystem::path& file, const std::string& content)
{
    unsigned char random[6];
    RAND_bytes(random, sizeof random);
    std::string suffix;
    for (auto b : random)
        suffix += "0123456789abcdef"[b & 15];
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    auto temp = file.parent_path() / ("." + file.filename().string() + ".new-" + suffix);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Failure("cannot write", temp);
    std::size_t done = 0;
    // write may take only part of the data, so each round continues at the first byte not yet
    // written.
    while (done < content.size()) {
        auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            auto e = Failure("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            throw e;
        }
        done += static_cast<std::size_t>(n);
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto e = Failure("cannot sync", temp);
        ::unlink(temp.c_str());
        throw e;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        auto e = Failure("cannot replace", file);
        ::unlink(temp.c_str());
        throw e;
    }
    // The rename itself lasts through a power loss only once the folder is synced. A bare file
    // name has an empty parent path, which stands for the current folder.
    SyncFolder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
}

std::optional<std::string> ReadWhole(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only a missing file counts as nothing. An empty file gives an empty string, and a
        // symbolic link fails to open and throws.
        if (errno == ENOENT)
            return std::nullopt;
        throw Failure("cannot read", file);
    }
    std::string s;
    char buffer[8192];
    while (true) {
        auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            auto e = Failure("cannot read", file);
            ::close(fd);
            throw e;
        }
        if (n == 0)
            break;
        s.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return s;
}

FileLock::FileLock(const std::filesystem::path& file)
{
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw Failure("cannot open", file);
    // Waits without a time limit until the other holder lets go; a signal merely restarts the
    // wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            auto e = Failure("cannot lock", file);
            ::close(fd_);
            throw e;
        }
    }
}

FileLock::~FileLock()
{
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}
