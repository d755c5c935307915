/*
 * Splits a location into path and extension and joins them again for saving and loading. SetURL
 * has to run first, since both getters only combine what it stored. A resource is loaded by its
 * bare location but saved below RESOURCES with its extension.
 */
#include "lib/model/data/Configuration.h"

#include <stdexcept>

namespace Vardel::Lib::Model::DataManager {

namespace {

bool IsSeparator(char c) { return c == '/' || c == Configuration::DIRECTORY_SEPARATOR; }

std::string ExtensionOf(const std::string& v)
{
    auto dot = v.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == v.size())
        return {};
    // A separator after the last dot means the dot belongs to a folder: "v1.d/a" has no extension.
    for (auto i = dot + 1; i < v.size(); ++i)
        if (IsSeparator(v[i]))
            return {};
    return v.substr(dot);
}

// Whether a relative location stays below the folder it is appended to.
bool StaysInside(const std::string& location)
{
    if (!location.empty() && IsSeparator(location.front()))
        return false;
    std::size_t start = 0;
    while (start <= location.size()) {
        auto end = start;
        while (end < location.size() && !IsSeparator(location[end]))
            ++end;
        // Components are compared whole, so "a..b" passes and "a/../b" does not.
        if (location.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    // A root name such as "C:" has no leading separator, so the first check misses it.
    return !std::filesystem::path(location).has_root_name();
}

}

void Configuration::SetURL(const std::string& v)
{
    ext = ExtensionOf(v);
    // Only the trailing extension goes: removing the text wherever it occurs
    // would turn "v1.xml.d/a.xml" into another place, "v1.d/a".
    url = v.substr(0, v.size() - ext.size());
}

std::string Configuration::GetSavePath() const
{
    if (!isResource)
        return url + ext;
    if (!StaysInside(url + ext))
        throw std::invalid_argument("The resource location '" + url + ext + "' leaves the resources folder");
    return RESOURCES + DIRECTORY_SEPARATOR + url + ext;
}

std::string Configuration::GetLoadPath() const
{
    return isResource ? url : url + ext;
}

}
