#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace station {

// Where the station's report lines go, one at a time whichever thread
// writes, and the counts the tests and the owner read.
class StationLog {
public:
    struct Reports {
        // One line per stored set (time, sender, kinds, sizes, folder).
        std::function<void(const std::string&)> stored;
        // One line per refused or dropped message or connection (reason and
        // sender), and the station's own troubles (descriptors, folder).
        std::function<void(const std::string&)> refused;
    };

    // Reports left empty go to standard output and standard error.
    explicit StationLog(Reports reports);

    void Stored(const std::string& line);
    void Refused(const std::string& line);
    // A message or connection the station gave up on: counted as refused.
    void Dropped(const std::string& line);

    std::size_t StoredCount() const { return stored_; }
    std::size_t RefusedCount() const { return refused_; }

private:
    Reports reports_;
    std::mutex mutex_;
    std::atomic<std::size_t> stored_ { 0 };
    std::atomic<std::size_t> refused_ { 0 };
};

}
