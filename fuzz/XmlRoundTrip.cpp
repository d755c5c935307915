// The library's XML reading and writing: whatever is read must be written
// so that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "lib/model/data/FileText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Vardel::Lib::Model::DataManager::FileText;
    pugi::xml_document first;
    try {
        FileText::Parse(first, std::vector<std::uint8_t>(data, data + size));
    } catch (const std::exception&) {
        return 0; // A refused file is an answer, not a finding.
    }
    std::string saved = FileText::ToText(first);
    pugi::xml_document second;
    try {
        FileText::Parse(second, std::vector<std::uint8_t>(saved.begin(), saved.end()));
    } catch (const std::exception&) {
        std::abort(); // Accepted, saved, then refused.
    }
    if (FileText::ToText(second) != saved)
        std::abort(); // Read back as something else.
    return 0;
}
