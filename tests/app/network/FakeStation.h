#pragma once

#include <openssl/evp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace nettest {

// A receiving station of our own on loopback that answers each transfer the
// way a test asks: a verdict right or wrong, a refusal, a silence, a reset.
// One connection at a time, on a thread of its own, blocking sockets.
class FakeStation {
public:
    enum class Answer {
        Stored,          // the verdict with the hash of what it read
        StoredNoNewline, // the same line without its '\n'
        WrongHash,
        WrongCount,
        Refused,         // after reading the whole message
        RefusedEarly,    // after the first bytes: line, half-close, read on
        NoVerdict,       // reads everything, closes
        Garbage,
        Late,            // the verdict after `delay`
        NeverRead,       // accepts, holds the connection, reads nothing
        Reset,           // reads a little, then resets
        SlowRead,        // reads 32 KB every 5 ms, then the verdict as Stored
    };

    explicit FakeStation(Answer answer, std::string reason = "no-space", std::size_t photos = 4)
        : answer_(answer)
        , reason_(std::move(reason))
        , photos_(photos)
    {
        if (answer == Answer::NeverRead)
            acceptor_.set_option(asio::socket_base::receive_buffer_size(4096));
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeStation()
    {
        stop_ = true;
        asio::error_code ignored;
        {
            // Wakes a blocking accept or read.
            asio::ip::tcp::socket poke(io_);
            poke.connect(acceptor_.local_endpoint(), ignored);
        }
        {
            // Wakes a blocking read without touching the socket object.
            std::lock_guard lock(mutex_);
            if (held_)
                ::shutdown(held_->native_handle(), SHUT_RDWR);
        }
        thread_.join();
    }

    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
    std::size_t Connections() const { return connections_; }
    // Bytes read on the last connection, and how its reading ended.
    std::size_t BytesRead() const { return bytes_; }
    bool SawEnd() const { return sawEnd_; }   // a clean end of the message (EOF)
    bool SawCut() const { return sawCut_; }   // a reset or error instead
    std::chrono::milliseconds delay { 0 };

private:
    void Run()
    {
        while (!stop_) {
            auto socket = std::make_shared<asio::ip::tcp::socket>(io_);
            asio::error_code ec;
            acceptor_.accept(*socket, ec);
            if (ec || stop_)
                return;
            ++connections_;
            {
                std::lock_guard lock(mutex_);
                held_ = socket;
            }
            Serve(*socket);
        }
    }

    // Reads to the end; true on a clean end.
    bool ReadAll(asio::ip::tcp::socket& s, EVP_MD_CTX* sha)
    {
        std::vector<char> buffer(answer_ == Answer::SlowRead ? 1 << 15 : 1 << 16);
        for (;;) {
            asio::error_code ec;
            std::size_t n = s.read_some(asio::buffer(buffer), ec);
            if (sha && n)
                EVP_DigestUpdate(sha, buffer.data(), n);
            if (answer_ == Answer::SlowRead)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bytes_ += n;
            if (ec == asio::error::eof) {
                sawEnd_ = true;
                return true;
            }
            if (ec) {
                sawCut_ = true;
                return false;
            }
        }
    }

    void Write(asio::ip::tcp::socket& s, const std::string& line)
    {
        asio::error_code ignored;
        asio::write(s, asio::buffer(line), ignored);
    }

    void CloseHeld(asio::ip::tcp::socket& s)
    {
        std::lock_guard lock(mutex_);
        asio::error_code ignored;
        s.close(ignored);
    }

    void Serve(asio::ip::tcp::socket& s)
    {
        bytes_ = 0;
        sawEnd_ = sawCut_ = false;
        asio::error_code ignored;
        if (answer_ == Answer::NeverRead) {
            while (!stop_ && s.is_open())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        if (answer_ == Answer::Reset) {
            char some[1000];
            asio::read(s, asio::buffer(some), ignored);
            s.set_option(asio::socket_base::linger(true, 0), ignored);
            CloseHeld(s);
            return;
        }
        if (answer_ == Answer::RefusedEarly) {
            char some[100];
            asio::read(s, asio::buffer(some), ignored);
            Write(s, "QuorvantelisRefused;" + reason_ + ";;\n");
            s.shutdown(asio::socket_base::shutdown_send, ignored);
            ReadAll(s, nullptr);
            CloseHeld(s);
            return;
        }
        EVP_MD_CTX* sha = EVP_MD_CTX_new();
        EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
        bool ended = ReadAll(s, sha);
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(sha, digest, &length);
        EVP_MD_CTX_free(sha);
        std::string hex;
        for (unsigned i = 0; i < length; ++i) {
            static const char* digits = "0123456789abcdef";
            hex += digits[digest[i] >> 4];
            hex += digits[digest[i] & 15];
        }
        if (!ended) {
            CloseHeld(s);
            return;
        }
        std::string count = std::to_string(photos_);
        switch (answer_) {
        case Answer::Stored:
        case Answer::SlowRead:
            Write(s, "QuorvantelisStored;" + count + ";" + hex + ";;\n");
            break;
        case Answer::StoredNoNewline:
            Write(s, "QuorvantelisStored;" + count + ";" + hex + ";;");
            break;
        case Answer::WrongHash:
            hex[0] = hex[0] == '0' ? '1' : '0';
            Write(s, "QuorvantelisStored;" + count + ";" + hex + ";;\n");
            break;
        case Answer::WrongCount:
            Write(s, "QuorvantelisStored;" + std::to_string(photos_ + 1) + ";" + hex + ";;\n");
            break;
        case Answer::Refused:
            Write(s, "QuorvantelisRefused;" + reason_ + ";;\n");
            break;
        case Answer::Garbage:
            Write(s, "OK\n");
            break;
        case Answer::Late:
            for (auto waited = std::chrono::milliseconds(0); waited < delay && !stop_; waited += std::chrono::milliseconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Write(s, "QuorvantelisStored;" + count + ";" + hex + ";;\n");
            break;
        default:
            break;
        }
        CloseHeld(s);
    }

    Answer answer_;
    std::string reason_;
    std::size_t photos_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_ { io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), true };
    std::mutex mutex_;
    std::shared_ptr<asio::ip::tcp::socket> held_;
    std::atomic<bool> stop_ { false };
    std::atomic<std::size_t> connections_ { 0 };
    std::atomic<std::size_t> bytes_ { 0 };
    std::atomic<bool> sawEnd_ { false }, sawCut_ { false };
    std::thread thread_;
};

}
