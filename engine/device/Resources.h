#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The packaged read-only resources, addressed by path without extension
// ("translations.data" finds "translations.data.xml"). Paths use '/' and stay
// inside the roots: absolute paths and ".." are refused.
class Resources {
public:
    // Searched in order. Default: $QV_RESOURCES, then "resources" next to the
    // executable, then the installed share folder.
    explicit Resources(std::vector<std::filesystem::path> roots);
    Resources();
    virtual ~Resources();

    static std::vector<std::filesystem::path> DefaultRoots();

    // The raw bytes of the first file whose path without its last extension
    // equals the given path; none when there is no such resource.
    virtual std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view pathWithoutExtension) const;
    // The same, for text resources only (.txt, .xml, .json, .bytes, .csv,
    // .html, .htm, .yaml, .fnt): the raw bytes of the file, no decoding.
    virtual std::optional<std::vector<std::uint8_t>> LoadText(std::string_view pathWithoutExtension) const;
    std::optional<std::filesystem::path> Find(std::string_view pathWithoutExtension) const;

    static bool IsTextResource(const std::filesystem::path& file);

    const std::vector<std::filesystem::path>& Roots() const { return roots_; }

private:
    std::optional<std::filesystem::path> FindMatching(std::string_view path, bool textOnly) const;

    std::vector<std::filesystem::path> roots_;
};

}
