#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station::dicom {

// A small JSON reader for the station's own files
// (forward.json, manifest.json): enough for what the station writes
// (base::JsonString writes its strings).
struct Json {
    struct Member;
    enum class Type { Null, Bool, Number, String, Array, Object } type { Type::Null };
    bool boolean { false };
    double number { 0 };
    std::string string;
    std::vector<Json> array;
    std::vector<Member> object; // in file order

    const Json* Find(std::string_view key) const;

    // None for anything that is not one whole JSON value.
    static std::optional<Json> Parse(std::string_view text);
};

// Declared after Json so that Json is whole here (a vector may hold an
// incomplete type, a pair may not).
struct Json::Member {
    std::string key;
    Json value;
};

}
