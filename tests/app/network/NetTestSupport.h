#pragma once

#include <dirent.h>

#include <chrono>
#include <functional>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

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

// A loopback port that refuses connections: bound, never listening, and held
// while this lives so no other test's listener can take it in the meantime.
class RefusingPort {
public:
    RefusingPort()
    {
        socket_.open(asio::ip::tcp::v4());
        socket_.bind({ asio::ip::make_address("127.0.0.1"), 0 });
    }
    std::uint16_t Port() const { return socket_.local_endpoint().port(); }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_ { io_ };
};

}
