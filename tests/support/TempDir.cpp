/*
 * Makes a uniquely named folder for a test, writes files into it and deletes it at the end.
 */
#include "tests/support/TempDir.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace qvtest {

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("could not make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::filesystem::path& relative, std::string_view bytes) const
{
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + file.string());
    return file;
}

}
