/*
 * Escapes accented characters in paths, walks scene object trees, and reads byte sources into
 * memory. A table built at compile time pairs code points with Windows-1252 codes, and
 * SafeFilePath applies its rows one after another to the same string. The tree helpers recurse
 * through the children and hand back raw pointers into the tree, which stays the owner. Both
 * ReadAllBytes overloads share one chunk loop; the stream version only wraps its argument first.
 */
#include "lib/utils/Utilities.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "engine/core/Log.h"

namespace Tamrix::Lib::Utils {

namespace {

struct SafeRow {
    char32_t codePoint;
    std::uint8_t cp1252;
};

// The table's order matters only for the row indices that a failure logs.
constexpr auto MakeSafeTable()
{
    // The 73 rows are 3 + 10 + 23 + 30 + 7. The first three need a separate code; in the four
    // ranges the code equals the code point.
    std::array<SafeRow, 73> rows {};
    std::size_t n = 0;
    rows[n++] = { 0x017D, 0x8E };
    rows[n++] = { 0x017E, 0x9E };
    rows[n++] = { 0x0178, 0x9F };
    for (char32_t c = 0x00A1; c <= 0x00AA; ++c)
        rows[n++] = { c, std::uint8_t(c) };
    for (char32_t c = 0x00C0; c <= 0x00D6; ++c)
        rows[n++] = { c, std::uint8_t(c) };
    for (char32_t c = 0x00D9; c <= 0x00F6; ++c)
        rows[n++] = { c, std::uint8_t(c) };
    for (char32_t c = 0x00F9; c <= 0x00FF; ++c)
        rows[n++] = { c, std::uint8_t(c) };
    return rows;
}
constexpr auto safeTable = MakeSafeTable();
// With too few rows the last one would stay zero and fail here.
static_assert(safeTable[72].codePoint == 0x00FF, "the table has exactly 73 rows");

// U+00E9, for example, gives the bytes C3 A9.
std::string Utf8(char32_t c)
{
    // Every code point of the table is below U+0800: two bytes.
    return { char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)) };
}

// The search resumes behind the inserted text, so a replacement is not scanned again. An empty
// from would match forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// The name is tested on children only, so a start object named "ColliderWindow" still gets the
// layer.
void SetLayerRecursive(engine::SceneObject& o, int layer)
{
    o.SetLayer(layer);
    for (auto& child : o.Children())
        if (child->Name() != "ColliderWindow")
            SetLayerRecursive(*child, layer);
}

void CollectByTag(engine::SceneObject& o, std::string_view tag, std::vector<engine::SceneObject*>& out)
{
    // Adding the object before its children makes the first entry the one
    // FindSceneObjectByTagInChildren returns.
    if (o.Tag() == tag)
        out.push_back(&o);
    for (auto& child : o.Children())
        CollectByTag(*child, tag, out);
}

}

std::size_t StreamByteReader::Read(std::span<std::uint8_t> buffer)
{
    in_.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
    return std::size_t(in_.gcount());
}

std::optional<std::string> Utilities::SafeFilePath(const std::optional<std::string>& pathEnter)
{
    std::optional<std::string> text = pathEnter;
    for (std::size_t i = 0; i < safeTable.size(); ++i) {
        try {
            // Without a path every row throws, is logged and skipped, and the result stays empty.
            if (!text)
                throw std::invalid_argument("no path");
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", unsigned(safeTable[i].cp1252));
            ReplaceAll(*text, Utf8(safeTable[i].codePoint), code);
        } catch (const std::exception&) {
            engine::Log::Info("[Utilities] Safe file path: replacement " + std::to_string(i) + " failed and was skipped");
        }
    }
    return text;
}

void Utilities::SetLayer(engine::SceneObject& sceneObject, int layer) { SetLayerRecursive(sceneObject, layer); }

engine::SceneObject* Utilities::FindSceneObjectByNameInChildren(engine::SceneObject& sceneObject, std::string_view name)
{
    for (auto& child : sceneObject.Children())
        if (child->Name() == name)
            return child.get();
    return nullptr;
}

engine::SceneObject* Utilities::FindSceneObjectByTagInChildren(engine::SceneObject& parent, std::string_view tag)
{
    if (parent.Tag() == tag)
        return &parent;
    for (auto& child : parent.Children())
        if (auto* found = FindSceneObjectByTagInChildren(*child, tag))
            return found;
    return nullptr;
}

std::vector<engine::SceneObject*> Utilities::FindSceneObjectsByTagInChildren(engine::SceneObject& parent, std::string_view tag)
{
    std::vector<engine::SceneObject*> out;
    CollectByTag(parent, tag, out);
    return out;
}

std::vector<std::uint8_t> Utilities::ReadAllBytes(ByteReader& reader)
{
    std::vector<std::uint8_t> memory;
    std::array<std::uint8_t, READ_CHUNK> buffer;
    // A short read does not end the loop, only 0 does: 5000 bytes may arrive as 4096, 904, 0.
    for (;;) {
        std::size_t n = reader.Read(buffer);
        if (n == 0)
            break;
        memory.insert(memory.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    }
    return memory;
}

std::vector<std::uint8_t> Utilities::ReadAllBytes(std::istream& reader)
{
    StreamByteReader r(reader);
    return ReadAllBytes(r);
}

}
