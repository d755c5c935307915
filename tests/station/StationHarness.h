#pragma once

// A station of the real code on 127.0.0.1 with free ports, and the sender's
// side of the conversation, for the station's tests.

#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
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

#include "base/secure/SecureWire.h"
#include "tests/support/StationRunner.h"
#include "base/Sha256.h"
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
    return base::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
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
    std::uint16_t LocalPort() const { return socket_.local_endpoint().port(); }
    // The station on this connection has read every byte written so far:
    // its side of the connection holds nothing unread (the kernel's view,
    // so it holds for a station in another process too).
    bool ReadByTheStation() const
    {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        auto mine = socket_.local_endpoint().port(), theirs = socket_.remote_endpoint().port();
        while (std::getline(table, line)) {
            unsigned local = 0, remote = 0, state = 0, tx = 0, rx = 0;
            if (std::sscanf(line.c_str(), " %*u: %*8x:%x %*8x:%x %x %x:%x", &local, &remote, &state, &tx, &rx) == 5
                && local == theirs && remote == mine)
                return rx == 0;
        }
        return false;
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

// A station on a thread of its own, storing into out; its report lines kept.
class Running : public qvtest::StationRunner {
public:
    explicit Running(const fs::path& out, std::function<void(station::StationOptions&)> tune = {},
        station::StoreHooks hooks = {})
        : StationRunner(out.string(), "Room 2", std::move(tune), std::move(hooks))
    {
    }
};

// The discovery answer of a station that can pair: the plain one, then its
// key's fingerprint and its TLS port, pieces a plain reader ignores.
inline std::string Answer(qvtest::StationRunner& st, const std::string& name = "Room 2")
{
    return "QuorvantelisStation;" + name + secure::AnswerSuffix(st->Identity().KeyFingerprint(), st->TlsPort());
}

}
