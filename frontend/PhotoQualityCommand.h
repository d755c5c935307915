#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>

namespace frontend {

// quorvantelis --photo-quality FILE...: one line "FILE: verdict" per photo
// on out, with the measures when verbose; a file that cannot be read or
// decoded as JPEG or PNG gets a line on err instead. Returns the exit
// status: 0, or 2 when a file could not be read.
int RunPhotoQuality(std::span<const std::filesystem::path> files, bool verbose, std::ostream& out, std::ostream& err);

}
