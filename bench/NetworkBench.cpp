// The transfer's hot paths against the limits measured in the same run:
//   BM_PrepareData/4x3MB  building the message vs_memcpy: over a memcpy of
//                         the message's size into a fresh buffer;
//   BM_SendLoopback/4x3MB from Connect to FinishSend vs_raw: over a plain
//                         asio connect and write of the same bytes to the
//                         same kind of loopback receiver;
//   BM_SendPress/4x1280x960 the send press on the frame thread vs_encode:
//                         over four fresh JPEG encodings of the same photos.
// Each iteration times both sides back to back; a counter is the ratio of
// their total times.

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include "app/network/SendDataServer.h"
#include "app/network/Tcp.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<SendDataServer::Photo> Photos(std::size_t each)
{
    std::vector<SendDataServer::Photo> out;
    std::mt19937 rng(7);
    for (int i = 0; i < 4; ++i) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(each);
        for (auto& b : *bytes)
            b = static_cast<std::uint8_t>(rng());
        out.push_back({ SendDataServer::KINDS[i], bytes, nullptr });
    }
    return out;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PrepareData(benchmark::State& state)
{
    auto photos = Photos(3 << 20);
    auto probe = SendDataServer::BuildMessage("Dupont Marie", photos);
    std::vector<std::uint8_t> source(probe);
    double op = 0, base = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto m = SendDataServer::BuildMessage("Dupont Marie", photos);
        benchmark::DoNotOptimize(m.data());
        auto t1 = Clock::now();
        m = {};
        auto t2 = Clock::now();
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[source.size()]);
        std::memcpy(copy.get(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.get());
        auto t3 = Clock::now();
        op += Seconds(t1 - t0);
        base += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["vs_memcpy"] = op / base;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * probe.size()));
}
BENCHMARK(BM_PrepareData)->Name("BM_PrepareData/4x3MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Reads every connection to its end on its own thread, then tells.
struct Receiver {
    asio::io_context io;
    tcp::acceptor acceptor { io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::thread thread;
    std::vector<char> buf = std::vector<char>(1 << 20);
    std::shared_ptr<std::promise<void>> drained;
    std::atomic<bool> stopping { false };
    Receiver()
    {
        thread = std::thread([this] {
            for (;;) {
                tcp::socket s(io);
                asio::error_code ec;
                acceptor.accept(s, ec);
                if (ec || stopping)
                    return;
                while (!ec)
                    s.read_some(asio::buffer(buf), ec);
                if (drained)
                    drained->set_value();
            }
        });
    }
    ~Receiver()
    {
        asio::error_code ignored;
        auto at = acceptor.local_endpoint();
        stopping = true;
        // Wake the accept with one last connection, then close.
        asio::io_context w;
        tcp::socket s(w);
        s.connect(at, ignored);
        s.close(ignored);
        thread.join();
        acceptor.close(ignored);
    }
};

struct Sender : ITCPHandler {
    Tcp* tcp {};
    std::vector<SendDataServer::Photo> photos;
    std::promise<void> finished;
    void ConnectCallback(std::shared_ptr<TcpContext> c) override
    {
        // As the send screen does: the header, then each photo's own bytes.
        std::string header = SendDataServer::Header("Dupont Marie", photos);
        Tcp::Parts parts { std::make_shared<const std::vector<std::uint8_t>>(header.begin(), header.end()) };
        for (auto& p : photos)
            parts.push_back(p.dataImage);
        tcp->SendData(c, std::move(parts));
    }
    void FinishSend(std::shared_ptr<TcpContext> c, std::int32_t) override
    {
        tcp->Disconnect(c);
        finished.set_value();
    }
};

void BM_SendLoopback(benchmark::State& state)
{
    engine::Log::SetConsoleEnabled(false);
    engine::NetworkThreads net(2);
    net.Start();
    Receiver receiver;
    auto port = receiver.acceptor.local_endpoint().port();
    Sender sender;
    sender.photos = Photos(3 << 20);
    auto message = SendDataServer::BuildMessage("Dupont Marie", sender.photos);
    auto gate = Tcp::Gate::Make(&sender);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    sender.tcp = &tcp;
    double op = 0, base = 0;
    for (auto _ : state) {
        receiver.drained = std::make_shared<std::promise<void>>();
        auto drained = receiver.drained->get_future();
        sender.finished = std::promise<void>();
        auto done = sender.finished.get_future();
        auto t0 = Clock::now();
        tcp.Connect("127.0.0.1", std::to_string(port));
        done.wait();
        auto t1 = Clock::now();
        drained.wait();

        receiver.drained = std::make_shared<std::promise<void>>();
        drained = receiver.drained->get_future();
        std::promise<void> wrote;
        auto written = wrote.get_future();
        auto t2 = Clock::now();
        tcp::socket raw(net.Context());
        raw.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](const asio::error_code& ec) {
            if (ec)
                throw std::runtime_error(ec.message());
            asio::async_write(raw, asio::buffer(message), [&](const asio::error_code&, std::size_t) { wrote.set_value(); });
        });
        written.wait();
        auto t3 = Clock::now();
        raw.close();
        drained.wait();
        op += Seconds(t1 - t0);
        base += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    gate->Close();
    state.counters["vs_raw"] = op / base;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_SendLoopback)->Name("BM_SendLoopback/4x3MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SendPress(benchmark::State& state)
{
    engine::Log::SetConsoleEnabled(false);
    engine::Engine e;
    auto& home = e.CreateObject("home");
    home.AddComponent<engine::LayoutRect>();
    std::vector<engine::TexturePtr> textures;
    std::mt19937 rng(3);
    for (int i = 0; i < 4; ++i) {
        auto& slot = e.CreateObject(SendDataServer::KINDS[i], &home);
        slot.SetTag(SendDataServer::KINDS[i]);
        slot.AddComponent<engine::LayoutRect>();
        auto t = std::make_shared<engine::Texture>(1280, 960);
        std::vector<engine::Color> pixels(1280 * 960);
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            float g = (p % 1280) / 1280.0f;
            pixels[p] = { g, 1 - g, (rng() & 15) / 255.0f + 0.5f, 1 };
        }
        t->SetPixels(pixels);
        t->Apply();
        textures.push_back(t);
        slot.AddComponent<engine::ImageView>(engine::Picture::Create(t));
    }
    auto& screen = e.CreateObject("send");
    auto& send = screen.AddComponent<SendDataServer>();
    send.canvasHome = engine::Ref<engine::SceneObject>(home);
    e.Tick();
    // The photos were encoded when they were put into their slots.
    send.SendImg();
    double op = 0, base = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        send.SendImg();
        auto t1 = Clock::now();
        for (auto& t : textures)
            benchmark::DoNotOptimize(engine::EncodeJpeg(*t, 100).data());
        auto t2 = Clock::now();
        op += Seconds(t1 - t0);
        base += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["vs_encode"] = op / base;
}
// A fixed count: the press itself is so short that a minimum time would ask
// for thousands of the far longer encodings it is compared with.
BENCHMARK(BM_SendPress)->Name("BM_SendPress/4x1280x960")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}
