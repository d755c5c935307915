#pragma once

#include <string>
#include <string_view>

namespace Vardel::Lib::Utils {

// The full name of T as the platform writes a type: namespaces and class
// joined by dots ("Vardel.Lib.Model.EventManager.EventManager").
template<class T>
std::string FullTypeName()
{
    std::string_view f = __PRETTY_FUNCTION__;
    auto start = f.find("T = ");
    if (start == std::string_view::npos)
        return "?";
    start += 4;
    auto end = f.find_first_of(";]", start);
    std::string_view raw = f.substr(start, end - start);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == ':' && i + 1 < raw.size() && raw[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

}
