#pragma once

#include <chrono>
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

// A station on 127.0.0.1 with free ports, on a thread of its own, its
// report lines kept for the test. Linked by the tests that use it.
class StationRunner {
public:
    explicit StationRunner(const std::string& out, const std::string& name = "Room 2",
        std::function<void(station::StationOptions&)> tune = {})
    {
        station::StationOptions o;
        o.out = out;
        o.name = name;
        o.listen = "127.0.0.1";
        o.discoveryPort = 0;
        o.transferPort = 0;
        if (tune)
            tune(o);
        station::Station::Reports r;
        r.stored = [this](const std::string& l) { Keep(stored_, l); };
        r.refused = [this](const std::string& l) { Keep(refused_, l); };
        station_ = std::make_unique<station::Station>(context_, o, r);
        thread_ = std::thread([this] { context_.run(); });
    }
    ~StationRunner()
    {
        station_->Stop();
        work_.reset();
        thread_.join();
    }

    station::Station& Get() { return *station_; }
    std::vector<std::string> Stored() const { return Copy(stored_); }
    std::vector<std::string> Refused() const { return Copy(refused_); }

    // Waits (a few seconds at most) until the station has reported n lines of either kind.
    bool WaitReports(std::size_t n) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (station_->StoredCount() + station_->RefusedCount() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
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

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ { context_.get_executor() };
    mutable std::mutex mutex_;
    std::vector<std::string> stored_, refused_;
    std::unique_ptr<station::Station> station_;
    std::thread thread_;
};

}
