#pragma once

#include <string>
#include <string_view>

namespace station {

// A name that can stand in a folder name: no "/", "\", control character,
// bidirectional control, zero-width character or ill-formed UTF-8 (each
// becomes "_"), no leading dot, no trailing space or dot, at most 80 bytes,
// cut between characters; letters outside ASCII are kept. Never empty.
std::string SafeName(std::string_view name);

}
