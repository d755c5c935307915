#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <atomic>
#include <cstdint>

#include "tools/station/SetStore.h"
#include "tools/station/dicom/DicomWriter.h"
#include "tools/station/dicom/Forwarder.h"

namespace station::dicom {

// What the station's flags ask of its DICOM side.
struct DicomOptions {
    std::string forward; // "AET@HOST:PORT"; empty: objects only
    std::string callingAet { "QUORVANTELIS" };
    std::string uidRoot; // empty: the one kept in the out folder
    bool forwardTestCamera { false }; // test camera sets go to the PACS too
    long forwardMaxAttempts { 20 };
    ForwardTls tls;
};

// The station's DICOM side: with --dicom each stored set gets its objects
// (written by the store hooks inside the set's temporary folder), and with
// --forward they are queued for the PACS. Made before the station, started
// once the station holds its out folder, so nothing in that folder is read
// or made before the station's lock is taken.
class DicomStation {
public:
    // Options for the forwarder beyond the flags (tests shorten the backoff).
    using Tune = std::function<void(ForwardOptions&)>;

    DicomStation(DicomOptions options, Forwarder::Log log, Tune tune = {});
    ~DicomStation();
    DicomStation(const DicomStation&) = delete;
    DicomStation& operator=(const DicomStation&) = delete;

    // The hooks to give the station; they refuse sets until Start.
    StoreHooks Hooks();
    // Reads or makes the UID root and resumes the forward queue;
    // std::runtime_error when the root kept there is damaged.
    void Start(const std::filesystem::path& folder);
    void Stop();

    const std::string& UidRoot() const { return root_; }
    Forwarder* GetForwarder() { return forwarder_.get(); }

private:
    ManifestExtra BeforeSeal(int folder, const SetToStore& set);
    void Stored(const std::filesystem::path& folder, const SetToStore& set);

    DicomOptions options_;
    Forwarder::Log log_;
    Tune tune_;
    std::string root_;
    std::optional<DicomWriter> writer_;
    std::unique_ptr<Forwarder> forwarder_;
    mutable std::mutex mutex_;
    std::atomic<std::uint64_t> sequence_ { 1 };
};

}
