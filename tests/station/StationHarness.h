#pragma once

// A station of the real code on 127.0.0.1 with free ports, and the sender's
// side of the conversation, for the station's tests.

#include <turbojpeg.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "tools/station/Sha256.h"
#include "tools/station/Station.h"

namespace stationtest {

namespace fs = std::filesystem;
using asio::ip::tcp;

// A real JPEG of w × h noisy grey pixels, with a comment segment when given.
inline std::string Jpeg(int w = 16, int h = 16, unsigned seed = 1, const std::string& comment = "")
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h));
    std::mt19937 rng(seed);
    for (auto& p : pixels)
        p = static_cast<unsigned char>(rng());
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, pixels.data(), w, 0, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    if (!comment.empty()) {
        std::size_t n = comment.size() + 2;
        std::string com = "\xFF\xFE";
        com += static_cast<char>(n >> 8);
        com += static_cast<char>(n & 0xFF);
        jpeg.insert(2, com + comment);
    }
    return jpeg;
}

inline std::string Message(const std::string& name, const std::vector<std::pair<std::string, std::string>>& photos)
{
    std::string header = "QuorvantelisSendData;" + name + ";", data;
    for (auto& [kind, bytes] : photos) {
        header += kind + ";" + std::to_string(bytes.size()) + ";";
        data += bytes;
    }
    return header + ";;" + data;
}

inline std::string Sha(const std::string& s)
{
    return station::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

inline std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sets in a folder (hidden entries, such as the lock, left out).
inline std::vector<fs::path> Sets(const fs::path& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (!e.path().filename().string().starts_with("."))
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<fs::path> Hidden(const fs::path& dir, const std::string& prefix)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().starts_with(prefix))
            out.push_back(e.path());
    return out;
}

// One sender's connection, blocking, each step bounded in time.
class Sender {
public:
    explicit Sender(std::uint16_t port)
        : socket_(io_)
    {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    // Writes; false when the station closed before all was taken.
    bool Write(const std::string& bytes)
    {
        asio::error_code ec;
        asio::write(socket_, asio::buffer(bytes), ec);
        return !ec;
    }
    void HalfClose()
    {
        asio::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
    }
    // What the station writes until it closes, within the time given.
    std::string Verdict(std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        std::string got;
        std::array<char, 256> buf {};
        std::function<void()> next = [&] {
            socket_.async_read_some(asio::buffer(buf), [&](const asio::error_code& ec, std::size_t n) {
                got.append(buf.data(), n);
                if (!ec)
                    next();
            });
        };
        next();
        io_.restart();
        io_.run_for(within);
        // A read still pending must end here, while what it writes to lives.
        asio::error_code ec;
        socket_.cancel(ec);
        io_.restart();
        io_.run();
        return got;
    }
    void Close()
    {
        asio::error_code ec;
        socket_.close(ec);
    }
    tcp::socket& Socket() { return socket_; }

private:
    asio::io_context io_;
    tcp::socket socket_;
};

// The whole conversation: the message, the half-close, the verdict.
inline std::string Transfer(std::uint16_t port, const std::string& bytes)
{
    Sender s(port);
    s.Write(bytes);
    s.HalfClose();
    return s.Verdict();
}

// A station on a thread of its own; its report lines kept.
class Running {
public:
    explicit Running(const fs::path& out, std::function<void(station::StationOptions&)> tune = {},
        station::StoreHooks hooks = {})
    {
        station::StationOptions o;
        o.out = out.string();
        o.name = "Room 2";
        o.listen = "127.0.0.1";
        o.discoveryPort = 0;
        o.transferPort = 0;
        if (tune)
            tune(o);
        station::Station::Reports r;
        r.stored = [this](const std::string& l) { Keep(stored_, l); };
        r.refused = [this](const std::string& l) { Keep(refused_, l); };
        station_ = std::make_unique<station::Station>(context_, o, r, std::move(hooks));
        thread_ = std::thread([this] { context_.run(); });
    }
    ~Running()
    {
        station_->Stop();
        work_.reset();
        thread_.join();
        station_.reset();
    }
    station::Station* operator->() { return station_.get(); }
    std::uint16_t Port() const { return station_->TransferPort(); }
    std::vector<std::string> Stored() const { return Copy(stored_); }
    std::vector<std::string> Refused() const { return Copy(refused_); }
    std::string Log() const
    {
        std::string all;
        for (auto& l : Copy(stored_))
            all += l + "\n";
        for (auto& l : Copy(refused_))
            all += l + "\n";
        return all;
    }
    // Waits (10 s at most) for n stored or refused sets.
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

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ { context_.get_executor() };
    mutable std::mutex mutex_;
    std::vector<std::string> stored_, refused_;
    std::unique_ptr<station::Station> station_;
    std::thread thread_;
};

}
