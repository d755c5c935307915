#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"

namespace Tamrix::Lib::Utils {

// A source of bytes: Read fills up to buffer.size() bytes and returns how
// many it delivered, 0 at the end.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
};

// Reads a standard stream; the stream stays open and owned by the caller.
class StreamByteReader final : public ByteReader {
public:
    explicit StreamByteReader(std::istream& in)
        : in_(in)
    {
    }
    std::size_t Read(std::span<std::uint8_t> buffer) override;

private:
    std::istream& in_;
};

// Scene and file helpers of the in-house library; all static.
class Utilities {
public:
    static char16_t GetPathSeparator() { return u'/'; }
    static std::string GetFileProtocol() { return "file://"; }

    // Replaces each of the 73 accented characters of the table by "%" and its
    // Windows-1252 code; everything else, "%" included, is left as it is.
    static std::optional<std::string> SafeFilePath(const std::optional<std::string>& pathEnter);

    // Sets the layer on the subtree, skipping every child named
    // "ColliderWindow" with everything below it.
    static void SetLayer(engine::SceneObject& sceneObject, int layer);

    // The first direct child with that name; neither the object itself nor
    // grandchildren are considered.
    static engine::SceneObject* FindSceneObjectByNameInChildren(engine::SceneObject& sceneObject, std::string_view name);
    // Depth-first pre-order from the object itself; first match wins.
    static engine::SceneObject* FindSceneObjectByTagInChildren(engine::SceneObject& parent, std::string_view tag);
    static std::vector<engine::SceneObject*> FindSceneObjectsByTagInChildren(engine::SceneObject& parent, std::string_view tag);
    template<class T>
    static T* FindComponentByTagInChildren(engine::SceneObject& sceneObject, std::string_view tag)
    {
        auto* found = FindSceneObjectByTagInChildren(sceneObject, tag);
        return found ? found->GetComponent<T>() : nullptr;
    }

    // Everything the reader still delivers, read in chunks of 4096 bytes.
    static std::vector<std::uint8_t> ReadAllBytes(ByteReader& reader);
    static std::vector<std::uint8_t> ReadAllBytes(std::istream& reader);

    static constexpr std::size_t READ_CHUNK = 4096;
};

}
