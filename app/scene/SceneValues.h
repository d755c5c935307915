#pragma once

#include <string>

#include "base/Wire.h"

// Values an installation may change. Each has a command-line flag; the
// defaults are the ones the station uses too.
struct SceneValues {
    std::string discoveryAddress { "255.255.255.255" };
    int discoveryPort { base::Wire::DEFAULT_DISCOVERY_PORT };
    std::string transferPort { std::to_string(base::Wire::DEFAULT_TRANSFER_PORT) };
    // The discovery request and the prefix of a station's answer.
    std::string dataSend { base::Wire::DEFAULT_DISCOVERY_REQUEST };
    std::string dataBegin { base::Wire::DEFAULT_DISCOVERY_ANSWER_PREFIX };
    float sendTimeout { 3 };
    // Seconds to wait for the station's verdict after the last byte.
    float confirmTimeout { 10 };
    // Only paired stations are listed (unpaired ones would get photos in clear).
    bool requirePaired { false };
    // This tablet's label at the stations it pairs with; empty: the host name.
    std::string deviceName;
    // none, test, auto (real devices only) or a device name.
    std::string camera { "auto" };
    // Marks the preview when the test camera feeds it, so a pattern is never
    // taken for a patient's photo.
    bool showTestCameraBadge { false };
    // Where the tablet keeps its identity and its paired stations (empty:
    // beside the settings); the demo and the walkthrough use their own.
    std::string pairedFolder;
};
