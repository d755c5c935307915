// The translation file's reader.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/core/Log.h"
#include "lib/model/language/TranslationSerializerXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    try {
        Vardel::Lib::Model::DataManager::TranslationSerializerXml reader;
        (void)reader.Load(std::vector<std::uint8_t>(data, data + size));
    } catch (const std::exception&) {
        // A refused file is an answer, not a finding.
    }
    return 0;
}
