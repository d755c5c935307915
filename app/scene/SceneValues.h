#pragma once

#include <string>

// Values an installation may change. Each has a command-line flag; the
// defaults are the ones the station uses too.
struct SceneValues {
    std::string discoveryAddress { "255.255.255.255" };
    int discoveryPort { 7777 };
    std::string transferPort { "7778" };
    // The discovery request and the prefix of a station's answer.
    std::string dataSend { "QuorvantelisSearch" };
    std::string dataBegin { "QuorvantelisStation" };
    float sendTimeout { 3 };
    // Seconds to wait for the station's verdict after the last byte.
    float confirmTimeout { 10 };
    // none, test, auto (real devices only) or a device name.
    std::string camera { "auto" };
    // Marks the preview when the test camera feeds it, so a pattern is never
    // taken for a patient's photo.
    bool showTestCameraBadge { false };
};
