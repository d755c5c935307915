// The application's reader of verdict lines takes exactly the lines the
// station writes, and reads each as the station meant it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = base::ReadVerdictLine(text);
    if (!v)
        return 0;
    std::string line = v->stored ? base::StoredLine(v->photos, v->sha256) : "QuorvantelisRefused;" + v->reason + ";;\n";
    if (!text.ends_with('\n'))
        line.pop_back();
    if (line != text)
        __builtin_trap();
    if (!v->stored)
        if (auto r = base::RefusalNamed(v->reason); r && base::RefusalName(*r) != v->reason)
            __builtin_trap();
    return 0;
}
