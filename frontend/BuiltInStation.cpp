/*
 * Runs a station inside the application's own process, with an io_context on a background thread
 * driving it. The constructor prepares the folder, then the station, then the thread; Adopt
 * afterwards copies the ports the station got into the application's values, and PairTablet runs
 * its exchange through the same context. Report lines pass between the threads under a mutex,
 * while stored sets are read back from the disk.
 */
#include "frontend/BuiltInStation.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "app/network/PairedStations.h"
#include "app/network/StationPairing.h"
#include "tools/station/PairingWindow.h"
#include "tools/station/SetStore.h"
#include "tools/station/Station.h"

namespace frontend {

BuiltInStation::BuiltInStation(std::filesystem::path folder, const SceneValues& values, std::string name)
    : folder_(std::move(folder))
    , name_(std::move(name))
    , context_(std::make_unique<asio::io_context>())
{
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    station::StationOptions options;
    options.out = folder_.string();
    options.name = name_;
    options.listen = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the real numbers come from DiscoveryPort() and
    // TransferPort().
    options.discoveryPort = 0;
    options.transferPort = 0;
    options.tlsPort = 0;
    options.acceptUnpaired = true; // the plaintext road
    options.request = values.dataSend;
    options.answerPrefix = values.dataBegin;
    station::Station::Reports reports;
    auto keep = [this](const std::string& line) {
        std::lock_guard lock(mutex_);
        reports_.push_back(line);
    };
    reports.stored = keep;
    reports.refused = keep;
    station_ = std::make_unique<station::Station>(*context_, options, reports);
    // The work guard keeps run() from returning while the station is idle; context_->stop() in the
    // destructor ends it.
    thread_ = std::thread([this] {
        auto work = asio::make_work_guard(*context_);
        context_->run();
    });
}

BuiltInStation::~BuiltInStation()
{
    station_->Stop();
    context_->stop();
    if (thread_.joinable())
        thread_.join();
    // Reset here because keep uses mutex_ and reports_, which are declared after station_ and
    // would otherwise be destroyed before it.
    station_.reset();
}

std::unique_ptr<BuiltInStation> BuiltInStation::StartInTemporaryFolder(const SceneValues& values)
{
    auto pattern = (std::filesystem::temp_directory_path() / "quorvantelis-demo-XXXXXX").string();
    // mkdtemp replaces the X's in pattern's own buffer, so afterwards pattern names the new
    // folder.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "Cannot make a folder for the demo station");
    return std::make_unique<BuiltInStation>(pattern, values);
}

std::uint16_t BuiltInStation::DiscoveryPort() const { return station_->DiscoveryPort(); }

std::uint16_t BuiltInStation::TransferPort() const { return station_->TransferPort(); }

// Leaves the discovery texts alone: values must already hold the request and prefix the
// constructor was given.
void BuiltInStation::Adopt(SceneValues& values) const
{
    values.discoveryAddress = "127.0.0.1";
    values.discoveryPort = DiscoveryPort();
    values.transferPort = std::to_string(TransferPort());
}

std::string BuiltInStation::OpenPairing() const
{
    station::PairingWindow window(folder_ / ".station-identity");
    return window.Open(station_->Identity().KeyFingerprint(), std::chrono::system_clock::now()).Text();
}

void BuiltInStation::PairTablet(const std::filesystem::path& tabletFolder, const std::string& label)
{
    PairedStations book(tabletFolder);
    auto tablet = book.TabletIdentity(label);
    auto code = OpenPairing();
    // The exchange runs on the thread behind context_, so a call from that thread would block it
    // until the wait times out. The promise is shared so that a late answer still finds it after
    // the throw.
    auto ended = std::make_shared<std::promise<StationPairing::PairResult>>();
    auto result = ended->get_future();
    StationPairing::Pair(*context_, "127.0.0.1", station_->TlsPort(), code, tablet, label, book,
        [ended](const StationPairing::PairResult& r) { ended->set_value(r); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        throw std::runtime_error("the built-in station did not answer the pairing");
    auto r = result.get();
    if (r.ending != StationPairing::PairResult::Ending::Paired)
        throw std::runtime_error("the built-in station did not pair: " + r.detail);
}

std::vector<std::filesystem::path> BuiltInStation::StoredSets() const
{
    // The station fills a temporary folder and renames it into place when
    // the set is whole: only those renamed are sets.
    std::vector<std::filesystem::path> sets;
    // A folder that cannot be opened gives an empty range, hence no sets.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        bool temporary = entry.path().filename().string().starts_with(station::SetStore::TEMP_PREFIX);
        if (entry.is_directory() && !temporary && std::filesystem::exists(entry.path() / "manifest.json"))
            sets.push_back(entry.path());
    }
    // Directory order is unspecified; this puts the sets in the order of their paths.
    std::sort(sets.begin(), sets.end());
    return sets;
}

std::vector<std::string> BuiltInStation::Reports() const
{
    std::lock_guard lock(mutex_);
    return reports_;
}

}
