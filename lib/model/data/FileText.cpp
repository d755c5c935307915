#include "lib/model/data/FileText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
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
    temp += ".tmp-" + std::to_string(::getpid());

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw IOError("Could not write file '" + path + "': " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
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

std::string FileText::ToText(const pugi::xml_document& document, const std::string& indent, unsigned flags)
{
    CheckDepth(document);
    std::ostringstream out;
    document.save(out, indent.c_str(), flags, pugi::encoding_utf8);
    return out.str();
}

}
