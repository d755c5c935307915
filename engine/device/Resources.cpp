/*
 * Turns a resource path without extension into a file under one of several root folders and reads
 * it whole. Both loaders go through FindMatching, which checks the path, walks the roots in order
 * and picks one file, and then through ReadFound, which reads it. A resource that does not exist
 * gives an empty optional silently; a refused path or a failed read also logs a warning. Nothing
 * found is remembered, so each lookup goes to the disk again.
 */
#include "engine/device/Resources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Splits "a/b/c" into its parts; none when the path is empty, absolute or
// would leave the root.
std::optional<std::vector<std::string>> SafeParts(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= admits one more, empty part after a trailing slash. Empty and "." parts are dropped
    // below, so "a//./b/" gives a and b.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        // A NUL would cut the name short once it is passed on as a C string.
        if (part.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    // A path such as "." names no file. FindMatching relies on at least one part when it calls
    // back().
    if (parts.empty())
        return std::nullopt;
    return parts;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

}

Resources::Resources(std::vector<fs::path> roots)
    : roots_(std::move(roots))
{
}

Resources::Resources()
    : Resources(DefaultRoots())
{
}

Resources::~Resources() = default;

std::vector<fs::path> Resources::DefaultRoots()
{
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("QV_RESOURCES"); env && *env) {
        std::error_code ec;
        // Listing the folder needs read permission and opening files in it needs search
        // permission, hence both flags.
        if (fs::is_directory(env, ec) && ::access(env, R_OK | X_OK) == 0)
            roots.emplace_back(env);
        else
            Log::Warning(std::string("QV_RESOURCES is set to '") + env
                + "', which is not a readable folder; the packaged resources are looked for elsewhere");
    }
    std::error_code ec;
    // The link leads to the running executable, so these folders do not depend on the working
    // directory.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto dir = exe.parent_path();
        roots.push_back(dir / "resources");
        roots.push_back((dir / ".." / "share" / "quorvantelis" / "resources").lexically_normal());
    }
    return roots;
}

bool Resources::IsTextResource(const fs::path& file)
{
    static constexpr std::array<std::string_view, 9> text { ".txt", ".xml", ".json", ".bytes", ".csv", ".html", ".htm",
        ".yaml", ".fnt" };
    auto ext = file.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    // With this, ".XML" counts as ".xml".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(text.begin(), text.end(), ext) != text.end();
}

std::optional<fs::path> Resources::FindMatching(std::string_view path, bool textOnly) const
{
    auto parts = SafeParts(path);
    if (!parts) {
        Log::Warning("Resource path '" + std::string(path) + "' is not inside the resources folder");
        return std::nullopt;
    }
    fs::path relativeDir;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i)
        relativeDir /= (*parts)[i];
    const std::string& name = parts->back();
    for (auto& root : roots_) {
        std::error_code ec;
        fs::path dir = root / relativeDir;
        if (!fs::is_directory(dir, ec))
            continue;
        // Sorted, so that a.txt wins over a.xml on every machine.
        std::vector<fs::path> matches;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const auto& file = it->path();
            // stem() drops only the last extension: "data" matches "data.xml" but not
            // "data.v2.xml", whose stem is "data.v2". The comparison is case-sensitive.
            if (file.stem().string() != name || !it->is_regular_file(ec))
                continue;
            if (textOnly && !IsTextResource(file))
                continue;
            matches.push_back(file);
        }
        // The first root with a match wins, even if a later root holds a name that sorts earlier.
        if (!matches.empty())
            return *std::min_element(matches.begin(), matches.end());
    }
    return std::nullopt;
}

std::optional<fs::path> Resources::Find(std::string_view pathWithoutExtension) const
{
    return FindMatching(pathWithoutExtension, false);
}

namespace {
std::optional<std::vector<std::uint8_t>> ReadFound(const std::optional<fs::path>& file)
{
    if (!file)
        return std::nullopt;
    auto bytes = ReadFile(*file);
    if (!bytes)
        Log::Warning("Resource " + file->string() + " could not be read");
    return bytes;
}
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view pathWithoutExtension) const
{
    return ReadFound(FindMatching(pathWithoutExtension, false));
}

std::optional<std::vector<std::uint8_t>> Resources::LoadText(std::string_view pathWithoutExtension) const
{
    return ReadFound(FindMatching(pathWithoutExtension, true));
}

}
