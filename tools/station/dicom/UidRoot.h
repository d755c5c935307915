#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace station::dicom {

// The root under which the station makes its study, series and instance
// UIDs: "<root>.<set>.<n>", with <set> a random number of at most 17 digits
// and <n> 1 for the study, 2 for the series, 3.. for the instances. A root
// of at most MAX_LENGTH characters keeps every UID within DICOM's 64.
class UidRoot {
public:
    static constexpr std::size_t MAX_LENGTH = 44;
    // Where a station keeps the root it made, in its out folder.
    static constexpr const char* FILE_NAME = ".dicom-uid-root";

    // A UID as DICOM wants it: digits and dots, at most 64 characters, no
    // empty component and none that starts with a zero (but "0" itself).
    static bool ValidUid(std::string_view uid);
    // Why a root given by the user cannot serve; empty when it can.
    static std::string Problem(std::string_view root);

    // "2.25." and the decimal value of a new random (version 4) UUID.
    static std::string Random();
    // The root kept in the folder, made and stored (atomically) at the first
    // call. std::runtime_error when the kept one is damaged or cannot be made.
    static std::string LoadOrCreate(const std::filesystem::path& folder);

    // A fresh random set component: 1 .. 2^56 - 1.
    static std::uint64_t RandomSetNumber();
};

}
