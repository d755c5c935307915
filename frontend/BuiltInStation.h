#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/scene/SceneValues.h"

namespace asio {
class io_context;
}

namespace station {
class Station;
}

namespace frontend {

// The reference station running beside the application on loopback, on
// ports of its own choosing, so that a demo or a walkthrough never sends
// anything to the network and never meets a real station's ports.
class BuiltInStation {
public:
    // Speaks the discovery texts of these values; stores into folder.
    BuiltInStation(std::filesystem::path folder, const SceneValues& values, std::string name = "Demo station");
    ~BuiltInStation();
    BuiltInStation(const BuiltInStation&) = delete;
    BuiltInStation& operator=(const BuiltInStation&) = delete;

    // A station storing into a fresh private folder below the temporary one.
    static std::unique_ptr<BuiltInStation> StartInTemporaryFolder(const SceneValues& values = {});

    const std::filesystem::path& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    std::uint16_t DiscoveryPort() const;
    std::uint16_t TransferPort() const;

    // Points the application's discovery and transfer at this station.
    void Adopt(SceneValues& values) const;

    // Opens a pairing window, as `quorvantelis-station --pair` does, and
    // gives its code as the station prints it.
    std::string OpenPairing() const;
    // Pairs the tablet whose data folder this is with the station, through
    // the pairing a person does with the code (so the demo starts paired).
    // std::runtime_error when it does not end paired.
    void PairTablet(const std::filesystem::path& tabletFolder, const std::string& label);

    // The folders of the sets stored so far, oldest first.
    std::vector<std::filesystem::path> StoredSets() const;
    // The station's report lines: one per stored or refused message.
    std::vector<std::string> Reports() const;

private:
    std::filesystem::path folder_;
    std::string name_;
    std::unique_ptr<asio::io_context> context_;
    std::unique_ptr<station::Station> station_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};

}
