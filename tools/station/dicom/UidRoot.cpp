/*
 * Makes and checks the UID root and the random numbers that go into UIDs, and keeps the root on
 * disk. A kept root is checked again at each load and is never silently replaced when it fails. A
 * new one is written in full under a temporary name and then renamed, so the final name doesn't
 * show a partly written root. All randomness comes from the kernel through one helper.
 */
#include "tools/station/dicom/UidRoot.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace station::dicom {

namespace {

void RandomBytes(void* to, std::size_t n)
{
    auto* p = static_cast<std::uint8_t*>(to);
    // getrandom may deliver less than asked or be interrupted by a signal, so the loop goes on
    // until the buffer is full.
    while (n > 0) {
        ssize_t got = ::getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("no random numbers: ") + std::strerror(errno));
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
}

}

bool UidRoot::ValidUid(std::string_view uid)
{
    if (uid.empty() || uid.size() > 64)
        return false;
    std::size_t start = 0;
    while (true) {
        auto dot = uid.find('.', start);
        // A trailing dot leaves start at the end of the text, where substr gives an empty part, so
        // "1.2." is refused.
        auto part = uid.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || (part.size() > 1 && part[0] == '0'))
            return false;
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::string UidRoot::Problem(std::string_view root)
{
    if (!ValidUid(root))
        return "a UID root is digits and dots, with no empty component and none starting with 0";
    if (root.size() > MAX_LENGTH)
        return "a UID root may have at most " + std::to_string(MAX_LENGTH) + " characters, so that every UID under it fits in 64";
    return {};
}

std::string UidRoot::Random()
{
    std::array<std::uint8_t, 16> u;
    RandomBytes(u.data(), u.size());
    // These two lines set the version 4 and variant bits of a UUID. They also keep the value from
    // being zero, so the digits below have no leading zero.
    u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x40);
    u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);
    // The 128-bit value in decimal, by long division.
    std::string digits;
    bool zero = false;
    // Each pass divides all 16 bytes by 10, highest first, and its remainder is the next digit
    // from the right. As rest is at most 9, v is at most 2559 and the quotient fits a byte. The
    // largest value has 39 digits, which with "2.25." makes exactly MAX_LENGTH.
    while (!zero) {
        unsigned rest = 0;
        zero = true;
        for (auto& b : u) {
            unsigned v = (rest << 8) | b;
            b = static_cast<std::uint8_t>(v / 10);
            rest = v % 10;
            zero = zero && b == 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + rest));
    }
    return "2.25." + digits;
}

std::string UidRoot::LoadOrCreate(const std::filesystem::path& folder)
{
    auto path = folder / FILE_NAME;
    {
        std::ifstream in(path);
        if (in) {
            std::string root;
            std::getline(in, root);
            if (auto why = Problem(root); !why.empty())
                throw std::runtime_error("the UID root kept in " + path.string() + " is damaged (" + why
                    + "); give one with --uid-root, or move the file aside to make a new one");
            return root;
        }
    }
    std::string root = Random();
    std::string text = root + "\n";
    // The same folder, as a rename is atomic only within one file system.
    auto temp = folder / (std::string(FILE_NAME) + ".new");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + temp.string() + ": " + std::strerror(errno));
    // The data must reach the disk before the rename, or a crash could leave the final name with
    // an empty file.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // Kept now, because close may change errno.
    int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = ok ? errno : error;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot keep the UID root in " + path.string() + ": " + std::strerror(error));
    }
    // Syncing the folder makes the rename itself last through a crash. It is an extra: if it
    // fails, the root is still returned.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return root;
}

std::uint64_t UidRoot::RandomSetNumber()
{
    std::uint64_t n = 0;
    while (n == 0) {
        // Masked to 56 bits, the number is at most 72057594037927935, which has 17 digits. Zero is
        // drawn again rather than adjusted, so the other values stay equally likely.
        RandomBytes(&n, sizeof n);
        n &= (std::uint64_t(1) << 56) - 1;
    }
    return n;
}

}
