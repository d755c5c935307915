#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "tools/station/Station.h"
#include "tools/station/StationOptions.h"

namespace qvtest {

// A station's options on 127.0.0.1 with free ports, taking unpaired tablets
// too: the plaintext road.
inline station::StationOptions LoopbackStationOptions(const std::string& out, const std::string& name)
{
    station::StationOptions o;
    o.out = out;
    o.name = name;
    o.listen = "127.0.0.1";
    o.discoveryPort = 0;
    o.transferPort = 0;
    o.tlsPort = 0;
    o.acceptUnpaired = true;
    return o;
}

// A station on 127.0.0.1 with free ports, on a thread of its own, its
// report lines kept for the test. Linked by the tests that use it.
class StationRunner {
public:
    explicit StationRunner(const std::string& out, const std::string& name = "Room 2",
        std::function<void(station::StationOptions&)> tune = {}, station::StoreHooks hooks = {})
    {
        auto o = LoopbackStationOptions(out, name);
        if (tune)
            tune(o);
        station::Station::Reports r;
        r.stored = [this](const std::string& l) { Keep(stored_, l); };
        r.refused = [this](const std::string& l) { Keep(refused_, l); };
        station_ = std::make_unique<station::Station>(context_, o, r, std::move(hooks));
        thread_ = std::thread([this] { context_.run(); });
    }
    ~StationRunner()
    {
        station_->Stop();
        work_.reset();
        thread_.join();
    }

    station::Station& Get() { return *station_; }
    station::Station* operator->() { return station_.get(); }
    std::uint16_t Port() const { return station_->TransferPort(); }
    std::vector<std::string> Stored() const { return Copy(stored_); }
    std::vector<std::string> Refused() const { return Copy(refused_); }
    // The report lines, stored ones first, one per line.
    std::string Log() const
    {
        std::string all;
        for (auto& l : Copy(stored_))
            all += l + "\n";
        for (auto& l : Copy(refused_))
            all += l + "\n";
        return all;
    }

    // Waits (10 s at most) until the station has reported n lines of either kind.
    bool WaitReports(std::size_t n) const
    {
        return WaitFor([&] { return station_->StoredCount() + station_->RefusedCount() >= n; });
    }
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more look after the deadline, for a condition that came true during the last sleep;
        // with a zero limit this is the only check.
        return done();
    }

private:
    void Keep(std::vector<std::string>& v, const std::string& l)
    {
        std::lock_guard lock(mutex_);
        v.push_back(l);
    }
    std::vector<std::string> Copy(const std::vector<std::string>& v) const
    {
        std::lock_guard lock(mutex_);
        return v;
    }

    // Declared before station_, so that it outlives the station built on it.
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ { context_.get_executor() };
    mutable std::mutex mutex_;
    std::vector<std::string> stored_, refused_;
    std::unique_ptr<station::Station> station_;
    std::thread thread_;
};

}
