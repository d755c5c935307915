#pragma once

#include <dirent.h>

#include <chrono>
#include <functional>
#include <thread>

namespace nettest {

// Open descriptors of this process.
inline int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Polls until the condition holds, for a few seconds at most.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}
