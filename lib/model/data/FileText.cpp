/*
 * Moves XML between bytes and documents for the serializers. Reading takes a resource's or a
 * file's bytes and hands them to StrictXml. Writing starts in ToText, which first refuses what
 * could not be read back, then turns some CDATA sections into text on a copy, and sends the output
 * through CarriageReturnEscaper. WriteAtomically puts finished text on disk and knows nothing of
 * XML.
 */
#include "lib/model/data/FileText.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "lib/model/data/IOError.h"
#include "lib/model/data/StrictXml.h"

namespace Vardel::Lib::Model::DataManager {

std::vector<std::uint8_t> FileText::LoadTextResource(const Configuration& conf)
{
    auto* engine = engine::Engine::Current();
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string searched;
    // Without a current engine or its resources, bytes stays empty and the failure below says "no
    // folder".
    if (engine && engine->Device().resources) {
        bytes = engine->Device().resources->LoadText(conf.URL());
        for (const auto& root : engine->Device().resources->Roots())
            searched += (searched.empty() ? "" : ", ") + root.string();
    }
    if (!bytes)
        throw std::runtime_error("Unable to load " + conf.GetLoadPath() + " from resources folder (searched: "
            + (searched.empty() ? std::string("no folder") : searched) + ")");
    return std::move(*bytes);
}

void FileText::WriteAtomically(const std::string& path, const std::string& content)
{
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path temp = target;
    // The process id keeps two processes from sharing a temporary file. Staying in the target's
    // folder keeps the rename within one directory, where it replaces the old file in one step.
    temp += ".tmp-" + std::to_string(::getpid());

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw IOError("Could not write file '" + path + "': " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    // A write may take only part of the content, so done counts what went out: if 4 of 10 bytes
    // are taken, the next call offers the other 6. A call interrupted by a signal is repeated.
    while (ok && done < content.size()) {
        auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The error is kept now because close and remove may overwrite errno.
    int err = ok ? 0 : errno;
    // The content is flushed before the rename; otherwise a crash could leave the target's name on
    // a file whose data was never stored.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // The descriptor is closed after a failure too, but then the earlier error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temp, target, ec);
        if (!ec)
            return;
        err = ec.value();
    }
    // Each failure after the open ends here. The result of the removal is ignored so that it does
    // not hide the first error, already held in err.
    fs::remove(temp, ec);
    throw IOError("Could not write file '" + path + "': " + std::strerror(err));
}

std::string FileText::ResourceName(const Configuration& conf)
{
    auto* engine = engine::Engine::Current();
    if (engine && engine->Device().resources)
        if (auto path = engine->Device().resources->Find(conf.URL()))
            return path->string();
    return conf.GetLoadPath();
}

void FileText::Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes, const std::string& where)
{
    StrictXml::Parse(document, bytes, where);
}

void FileText::ParseFile(pugi::xml_document& document, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw IOError("Could not find file '" + path + "'.");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw IOError("Could not read file '" + path + "'.");
    StrictXml::Parse(document, bytes, path);
}

void FileText::CheckDepth(const pugi::xml_node& document)
{
    if (StrictXml::Depth(document) > StrictXml::MAX_DEPTH)
        throw std::invalid_argument("The XML document is nested deeper than "
            + std::to_string(StrictXml::MAX_DEPTH) + " levels and is not written");
}

namespace {

// XML 1.0 has no way to write these, not even as references: a file
// holding one could not be read again.
void CheckCharacters(const char* value, const char* what)
{
    for (const char* c = value; *c; ++c) {
        // Unsigned, because bytes of a multi-byte UTF-8 character are 0x80 or more and would be
        // negative as signed char, and so fall below 0x20.
        auto b = static_cast<unsigned char>(*c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            throw std::invalid_argument(std::string("The XML document holds control character ")
                + std::to_string(b) + " in " + what + ", which XML cannot carry, and is not written");
    }
}

// Checks what XML can carry; true when a CDATA section holds a carriage
// return, which no escape can keep inside the section.
bool CheckWritable(const pugi::xml_node& document)
{
    struct Walker : pugi::xml_tree_walker {
        bool cdataReturn { false };
        bool for_each(pugi::xml_node& node) override
        {
            CheckCharacters(node.value(), "a text");
            for (auto a : node.attributes())
                CheckCharacters(a.value(), "an attribute");
            if (node.type() == pugi::node_cdata && std::strchr(node.value(), '\r'))
                cdataReturn = true;
            return true;
        }
    } walker;
    // The cast is needed because traverse is not a const member; the walker itself only reads.
    // Returning true from for_each keeps the walk going to the last node.
    const_cast<pugi::xml_node&>(document).traverse(walker);
    return walker.cdataReturn;
}

// Such sections become plain text, whose returns the writer escapes.
void CdataWithReturnsAsText(pugi::xml_node node)
{
    for (auto child = node.first_child(); child;) {
        // Taken before the child may be removed, since a removed node has no usable sibling.
        auto next = child.next_sibling();
        if (child.type() == pugi::node_cdata && std::strchr(child.value(), '\r')) {
            // The text goes in at the section's own place before the section is removed, so the
            // order of the siblings stays the same.
            node.insert_child_before(pugi::node_pcdata, child).set_value(child.value());
            node.remove_child(child);
        } else {
            CdataWithReturnsAsText(child);
        }
        child = next;
    }
}

// The reader turns a carriage return in text into a line feed; written as
// a reference it reads back as itself. pugixml escapes it in attributes
// but writes it raw in text, so every raw one left in the output goes
// through here, code unit by code unit of the chosen encoding.
class CarriageReturnEscaper : public pugi::xml_writer {
public:
    // Sets the bytes per code unit and their order. Encodings without a case, such as UTF-8, keep
    // units of one byte, where order has no meaning; the UTF-16, UTF-32 and wchar forms without a
    // suffix follow the machine's order.
    CarriageReturnEscaper(std::string& out, pugi::xml_encoding encoding)
        : out(out)
    {
        constexpr bool little = std::endian::native == std::endian::little;
        switch (encoding) {
        case pugi::encoding_utf16_le: width = 2; break;
        case pugi::encoding_utf16_be: width = 2; big = true; break;
        case pugi::encoding_utf16: width = 2; big = !little; break;
        case pugi::encoding_utf32_le: width = 4; break;
        case pugi::encoding_utf32_be: width = 4; big = true; break;
        case pugi::encoding_utf32: width = 4; big = !little; break;
        case pugi::encoding_wchar: width = sizeof(wchar_t); big = !little; break;
        default: break;
        }
    }

    // Gathers bytes until a unit is full. The unfinished unit is kept between calls, so one split
    // across two chunks is still put together. Single bytes would not do: in UTF-16 the byte 0x0D
    // is also half of other characters, such as U+0D05.
    void write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            unit[filled++] = bytes[i];
            if (filled < width)
                continue;
            filled = 0;
            std::uint32_t value = 0;
            // The bytes 0D 00 give 0x000D in little-endian UTF-16, a carriage return, but 0x0D00
            // in big-endian, which is copied unchanged.
            for (std::size_t k = 0; k < width; ++k)
                value |= std::uint32_t(unit[k]) << (8 * (big ? width - 1 - k : k));
            if (value == '\r')
                for (char c : std::string_view("&#13;"))
                    Put(static_cast<unsigned char>(c));
            else
                out.append(reinterpret_cast<const char*>(unit), width);
        }
    }

private:
    // Widens an ASCII character to one unit by adding zero bytes: '&' becomes 26 00 in
    // little-endian UTF-16 and 00 26 in big-endian.
    void Put(unsigned char c)
    {
        for (std::size_t k = 0; k < width; ++k)
            out += char((big ? k == width - 1 : k == 0) ? c : 0);
    }

    // Held by reference, so the string must outlive the writer.
    std::string& out;
    std::size_t width { 1 };
    bool big { false };
    // Four bytes are enough for the widest unit, that of UTF-32.
    unsigned char unit[4] {};
    std::size_t filled { 0 };
};

}

std::string FileText::ToText(
    const pugi::xml_document& document, const std::string& indent, unsigned flags, pugi::xml_encoding encoding)
{
    // Comes first because CdataWithReturnsAsText calls itself once per level, so this limit also
    // bounds its recursion.
    CheckDepth(document);
    std::string text;
    CarriageReturnEscaper out(text, encoding);
    if (CheckWritable(document)) {
        // The caller's document is const, so the sections are changed in a copy, made only when
        // one of them holds a carriage return.
        pugi::xml_document copy;
        copy.reset(document);
        CdataWithReturnsAsText(copy);
        copy.save(out, indent.c_str(), flags, encoding);
    } else {
        document.save(out, indent.c_str(), flags, encoding);
    }
    return text;
}

}
