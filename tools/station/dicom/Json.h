#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station::dicom {

// A small JSON reader and string writer for the station's own files
// (forward.json, manifest.json): enough for what the station writes.
struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object } type { Type::Null };
    bool boolean { false };
    double number { 0 };
    std::string string;
    std::vector<Json> array;
    std::vector<std::pair<std::string, Json>> object; // in file order

    const Json* Find(std::string_view key) const;

    // None for anything that is not one whole JSON value.
    static std::optional<Json> Parse(std::string_view text);
    // A JSON string literal; bytes that are not UTF-8 become U+FFFD.
    static std::string Quote(std::string_view s);
    // The length of the well-formed UTF-8 sequence at s[i]; 0 when ill-formed.
    static std::size_t Utf8Length(std::string_view s, std::size_t i);
};

}
