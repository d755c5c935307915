// The transfer's hot paths against the limits measured in the same run:
//   BM_PrepareData/4x3MB  building the message vs_memcpy: over a memcpy of
//                         the message's size into a fresh buffer;
//   BM_SendLoopback/4x3MB from Connect to FinishSend vs_raw: over a plain
//                         asio connect and write of the same bytes to the
//                         same kind of loopback receiver;
//   BM_SendPress/4x1280x960 the send press on the frame thread vs_encode:
//                         over four fresh JPEG encodings of the same photos;
//   BM_SendConfirmed/4x3MB a send to the real station code until its stored
//                         verdict, vs_raw: over a plain asio write of the
//                         same bytes to a sink that fsyncs them once and
//                         answers; BM_SendConfirmed/4x12MP the same with
//                         four camera-like 12-megapixel photos.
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
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <benchmark/benchmark.h>

#include "app/network/SendDataServer.h"
#include "bench/CameraPhotos.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TransferMessage.h"
#include "app/slots/ViewBehaviour.h"
#include "app/network/Tcp.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Picture.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "app/network/SendOutcome.h"
#include "app/network/TcpContext.h"
#include "tools/station/Station.h"
#include "tools/station/StationOptions.h"

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<PhotoSet::Photo> Photos(std::size_t each)
{
    std::vector<PhotoSet::Photo> out;
    std::mt19937 rng(7);
    for (int i = 0; i < 4; ++i) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(each);
        for (auto& b : *bytes)
            b = static_cast<std::uint8_t>(rng());
        out.push_back({ TypeView(i), bytes, nullptr });
    }
    return out;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PrepareData(benchmark::State& state)
{
    auto photos = Photos(3 << 20);
    auto probe = qvtest::PrepareData("Dupont Marie", photos);
    std::vector<std::uint8_t> source(probe);
    double op = 0, base = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto m = qvtest::PrepareData("Dupont Marie", photos);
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
    // Port 0 lets the system pick a free port, which the benchmark then reads from local_endpoint.
    tcp::acceptor acceptor { io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::thread thread;
    std::vector<char> buf = std::vector<char>(1 << 20);
    // Replaced by the benchmark before each connection and fulfilled by the receiving thread at
    // that connection's end. The previous one must have been waited for first, since the pointer
    // itself has no lock.
    std::shared_ptr<std::promise<void>> drained;
    std::atomic<bool> stopping { false };
    Receiver()
    {
        thread = std::thread([this] {
            for (;;) {
                tcp::socket s(io);
                asio::error_code ec;
                acceptor.accept(s, ec);
                // The flag is looked at after accept returns, because accept blocks and the
                // destructor's own connection is what releases it.
                if (ec || stopping)
                    return;
                // The end of the stream arrives as an error code too, so this reads until the peer
                // closes or the connection fails.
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
        // The flag must be set before the wake-up connection; otherwise the thread would treat
        // that one as a transfer and go back to accept, and join would wait forever. The acceptor
        // is closed after the join, when no other thread uses it.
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
    std::vector<PhotoSet::Photo> photos;
    std::promise<void> finished;
    void ConnectCallback(std::shared_ptr<TcpContext> c) override
    {
        // As the send screen does: the header, then each photo's own bytes.
        std::string header = qvtest::Header("Dupont Marie", photos);
        Tcp::Parts parts { std::make_shared<const std::vector<std::uint8_t>>(header.begin(), header.end()) };
        for (auto& p : photos)
            parts.push_back(p.bytes);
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
    auto message = qvtest::PrepareData("Dupont Marie", sender.photos);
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
    std::vector<engine::Ref<ViewBehaviour>> slots;
    std::vector<std::pair<ViewBehaviour*, engine::TexturePtr>> pending;
    for (int i = 0; i < 4; ++i) {
        auto& slot = e.CreateObject(TypeViewName(TypeView(i)), &home);
        slot.SetTag(TypeViewName(TypeView(i)));
        slot.AddComponent<engine::LayoutRect>();
        slot.AddComponent<engine::ImageView>();
        auto& view = slot.AddComponent<ViewBehaviour>();
        view.SetTypeView(TypeView(i));
        slots.emplace_back(&view);
        auto t = std::make_shared<engine::Texture>(1280, 960);
        std::vector<engine::Color> pixels(1280 * 960);
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            float g = (p % 1280) / 1280.0f;
            pixels[p] = { g, 1 - g, (rng() & 15) / 255.0f + 0.5f, 1 };
        }
        t->SetPixels(pixels);
        t->Apply();
        textures.push_back(t);
        pending.push_back({ &view, t });
    }
    auto& screen = e.CreateObject("send");
    auto& send = screen.AddComponent<SendDataServer>();
    send.slots = slots;
    e.Tick();
    for (auto& [view, t] : pending)
        view->SetTexture(t);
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

namespace {

// Four real JPEGs of about 3 MB each: the station stores only photos that decode.
std::vector<PhotoSet::Photo> JpegPhotos()
{
    std::vector<PhotoSet::Photo> out;
    std::mt19937 rng(11);
    for (int i = 0; i < 4; ++i) {
        engine::Texture t(1000, 1000);
        auto pixels = t.Data();
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = (k % 4 == 3) ? 255 : static_cast<std::uint8_t>(rng());
        t.Apply();
        out.push_back({ TypeView(i), std::make_shared<std::vector<std::uint8_t>>(engine::EncodeJpeg(t, 100)), nullptr });
    }
    return out;
}

// A sender that goes the whole conversation: message, half-close, verdict.
struct ConfirmedSender : ITCPHandler {
    Tcp* tcp {};
    Tcp::Parts parts;
    std::promise<std::string> answer;
    std::promise<std::string> sha;
    // As the send screen does: the hash on another network thread beside the write.
    void ConnectCallback(std::shared_ptr<TcpContext> c) override
    {
        tcp->Run([this] { sha.set_value(SendSession::Sha256Hex(parts)); });
        tcp->SendData(c, parts);
    }
    void FinishSend(std::shared_ptr<TcpContext> c, std::int32_t) override
    {
        tcp->HalfClose(c);
        tcp->ReadAnswer(c);
    }
    void SendFailed(std::shared_ptr<TcpContext>, const std::string& why) override { answer.set_value("failed: " + why); }
    void AnswerReceived(std::shared_ptr<TcpContext>, const std::string& a, bool) override { answer.set_value(a); }
};

// Reads each connection to its end into one file, fsyncs it once, answers
// one line and closes: the least a station that keeps what it confirms does.
struct SyncingSink {
    asio::io_context io;
    tcp::acceptor acceptor { io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0) };
    std::filesystem::path file;
    std::thread thread;
    std::atomic<bool> stopping { false };
    explicit SyncingSink(std::filesystem::path f)
        : file(std::move(f))
    {
        // Started in the constructor's body, after the acceptor, the path and the flag it uses
        // have been initialised.
        thread = std::thread([this] {
            std::vector<char> buf(1 << 20);
            for (;;) {
                tcp::socket s(io);
                asio::error_code ec;
                acceptor.accept(s, ec);
                if (ec || stopping)
                    return;
                // O_TRUNC starts the file over for each connection, so the sink never holds more
                // than one message on disk.
                int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                while (!ec) {
                    std::size_t n = s.read_some(asio::buffer(buf), ec);
                    if (n && ::write(fd, buf.data(), n) != static_cast<ssize_t>(n))
                        break;
                }
                ::fsync(fd);
                ::close(fd);
                // The answer leaves after the fsync, so its arrival tells the client the bytes
                // were synced. The socket then goes out of scope and closes, which ends the
                // client's read loop.
                asio::write(s, asio::buffer(std::string("ok\n")), ec);
            }
        });
    }
    ~SyncingSink()
    {
        asio::error_code ignored;
        // Set before the connection that wakes accept, so the thread sees the flag and returns
        // instead of opening the file again.
        stopping = true;
        asio::io_context w;
        tcp::socket s(w);
        s.connect(acceptor.local_endpoint(), ignored);
        s.close(ignored);
        thread.join();
    }
};

// Four 12-megapixel photos like a camera's, as the application codes them.
std::vector<PhotoSet::Photo> CameraPhotos()
{
    std::vector<PhotoSet::Photo> out;
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back({ TypeView(i), bench::CameraJpegs()[i], nullptr });
    return out;
}

void BM_SendConfirmed(benchmark::State& state, std::vector<PhotoSet::Photo> (*makePhotos)())
{
    engine::Log::SetConsoleEnabled(false);
    char folder[] = "/tmp/qv-bench-confirmed-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::path root(folder);
    engine::NetworkThreads net(2);
    net.Start();

    asio::io_context stationContext;
    auto work = asio::make_work_guard(stationContext);
    auto o = qvtest::LoopbackStationOptions((root / "out").string(), "Bench");
    std::filesystem::create_directory(o.out);
    // Stored sets are the point, not news; refusals still go to standard error.
    station::Station::Reports quiet { [](const std::string&) {}, {} };
    auto st = std::make_unique<station::Station>(stationContext, o, quiet);
    std::thread stationThread([&] { stationContext.run(); });
    SyncingSink sink(root / "sink.bin");

    auto photos = makePhotos();
    std::string header = qvtest::Header("Dupont Marie", photos);
    ConfirmedSender sender;
    sender.parts.push_back(std::make_shared<const std::vector<std::uint8_t>>(header.begin(), header.end()));
    for (auto& p : photos)
        sender.parts.push_back(p.bytes);
    auto message = qvtest::PrepareData("Dupont Marie", photos);
    auto gate = Tcp::Gate::Make(&sender);
    Tcp tcp(net.Context());
    tcp.SetITCPHandler(gate);
    sender.tcp = &tcp;
    double op = 0, base = 0;
    for (auto _ : state) {
        sender.answer = std::promise<std::string>();
        sender.sha = std::promise<std::string>();
        auto answered = sender.answer.get_future();
        auto hashed = sender.sha.get_future();
        auto t0 = Clock::now();
        tcp.Connect("127.0.0.1", std::to_string(st->TransferPort()));
        auto answer = answered.get();
        auto sha = hashed.get();
        auto verdict = SendVerdict::Read(answer, photos.size(), sha);
        auto t1 = Clock::now();
        if (verdict.outcome != SendOutcome::Stored) {
            state.SkipWithError(("not stored: " + answer).c_str());
            break;
        }

        auto t2 = Clock::now();
        tcp::socket raw(net.Context());
        raw.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), sink.acceptor.local_endpoint().port()));
        asio::write(raw, asio::buffer(message));
        raw.shutdown(tcp::socket::shutdown_send);
        char line[8];
        asio::error_code ec;
        while (!ec)
            raw.read_some(asio::buffer(line), ec);
        auto t3 = Clock::now();
        op += Seconds(t1 - t0);
        base += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
        // The station keeps one copy of a message: without its set, the
        // same message is stored again, as a new one would be.
        for (auto& e : std::filesystem::directory_iterator(o.out))
            if (!e.path().filename().string().starts_with("."))
                std::filesystem::remove_all(e.path());
    }
    gate->Close();
    st->Stop();
    work.reset();
    stationThread.join();
    st.reset();
    std::filesystem::remove_all(root);
    state.counters["vs_raw"] = base > 0 ? op / base : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK_CAPTURE(BM_SendConfirmed, noise, JpegPhotos)->Name("BM_SendConfirmed/4x3MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_SendConfirmed, camera, CameraPhotos)->Name("BM_SendConfirmed/4x12MP")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
