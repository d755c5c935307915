#include "tools/station/dicom/ForwardQueue.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tools/station/SetStore.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/Json.h"

namespace station::dicom {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> SetFolders(const fs::path& out)
{
    std::vector<fs::path> folders;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(out, ec)) {
        auto name = e.path().filename().string();
        std::error_code ignored;
        if (!name.starts_with(".") && e.is_directory(ignored) && !e.is_symlink(ignored)
            && fs::exists(e.path() / ForwardRecord::FILE_NAME, ignored))
            folders.push_back(e.path());
    }
    std::sort(folders.begin(), folders.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return folders;
}

}

std::vector<fs::path> ForwardQueue::Waiting(const fs::path& out)
{
    std::vector<fs::path> waiting;
    for (auto& f : SetFolders(out)) {
        auto r = ForwardRecord::Load(f);
        if (!r || !r->forwarded)
            waiting.push_back(f);
    }
    return waiting;
}

std::string ForwardQueue::Label(const fs::path& folder)
{
    auto name = folder.filename().string();
    std::string stamp = name.substr(0, name.find('-'));
    std::ifstream in(folder / "manifest.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The station's own manifest: the exact name, so the folder's "-2" shows.
    if (auto stored = SetStore::ReadManifest(text))
        return SetStore::SetLabel(name, stored->name);
    auto manifest = Json::Parse(text);
    if (manifest) {
        // name_hex holds the exact bytes when the name was not UTF-8.
        if (auto* hex = manifest->Find("name_hex"); hex && hex->type == Json::Type::String)
            return "set " + stamp + " with a name of " + std::to_string(hex->string.size() / 2) + " bytes";
        if (auto* n = manifest->Find("name"); n && n->type == Json::Type::String)
            return "set " + stamp + " with a name of " + std::to_string(n->string.size()) + " bytes";
    }
    return "set " + stamp;
}

std::string ForwardQueue::Status(const fs::path& out)
{
    std::size_t waiting = 0, forwarded = 0, damaged = 0;
    std::string oldest, lastError;
    std::string lastErrorTime;
    for (auto& f : SetFolders(out)) {
        auto r = ForwardRecord::Load(f);
        if (!r) {
            ++damaged;
            continue;
        }
        if (r->forwarded) {
            ++forwarded;
            continue;
        }
        if (waiting++ == 0) {
            std::size_t stored = std::count_if(
                r->instances.begin(), r->instances.end(), [](const auto& i) { return i.second; });
            oldest = Label(f) + ", " + std::to_string(stored) + " of " + std::to_string(r->instances.size())
                + " instances stored, " + std::to_string(r->attempts) + " attempts"
                + (r->lastAttempt.empty() ? "" : ", the last at " + r->lastAttempt);
        }
        if (!r->lastError.empty() && r->lastAttempt >= lastErrorTime) {
            lastErrorTime = r->lastAttempt;
            lastError = Label(f) + " at " + r->lastAttempt + ": " + r->lastError;
        }
    }
    std::string text = "forward queue of " + out.string() + ": " + std::to_string(waiting) + " sets waiting, "
        + std::to_string(forwarded) + " forwarded";
    if (damaged)
        text += ", " + std::to_string(damaged) + " with an unreadable " + ForwardRecord::FILE_NAME;
    text += "\noldest waiting: " + (waiting ? oldest : "none") + "\n";
    text += "last error: " + (lastError.empty() ? "none" : lastError) + "\n";
    return text;
}

}
