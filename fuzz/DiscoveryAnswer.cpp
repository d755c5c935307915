// The reader of stations' discovery answers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/network/SearchServer.h"
#include "engine/ui/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text = SearchServer::DecodeText(std::span(data, size));
    // Whatever came in, the text is well-formed UTF-8 without a zero byte.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = engine::Utf8::SequenceLength(text, i);
        if (n == 0 || text[i] == 0)
            __builtin_trap();
        i += n;
    }
    auto name = SearchServer::ReadAnswer(text, "QuorvantelisStation");
    if (name && name->find(';') != std::string::npos)
        __builtin_trap();
    return 0;
}
