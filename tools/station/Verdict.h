#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace station {

// Why a message was not stored, as the verdict line names it.
enum class Refusal { TooLarge, Malformed, NotJpeg, NoSpace, CannotStore, Busy, TooSlow, NotPaired };

std::string_view RefusalName(Refusal r);

// The one line the station writes back on a transfer connection.
std::string StoredLine(std::size_t photos, std::string_view messageSha256Hex);
std::string RefusedLine(Refusal r);

}
