// The station's hot paths against the limits measured in the same run:
//   BM_StationStore/4x3MB/<senders>  that many senders at once, each sending a
//        set of four 3 MB JPEGs to the real station on loopback until its
//        verdict; BM_StationStore/4x12MP/<senders> the same with four
//        camera-like 12-megapixel photos (bench/CameraPhotos.h); vs_sink:
//        the station's throughput over that of a plain receiver (a thread per connection, asio, writing each set's bytes to
//        one file and syncing it once) fed the same way in the same
//        iteration. set_median_s / set_worst_s: a set's time from connect to
//        its stored verdict.
//   BM_Sha256/12MB  the station's digest fed as it receives (64 KB pieces);
//        vs_openssl: over one direct EVP_Digest call on the same bytes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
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
#include <benchmark/benchmark.h>

#include "base/PhotoKinds.h"
#include "base/Sha256.h"
#include "base/Wire.h"
#include "bench/CameraPhotos.h"
#include "engine/gfx/Jpeg.h"
#include "tests/support/StationRunner.h"
#include "tools/station/Station.h"

namespace fs = std::filesystem;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Turns a clock interval into fractional seconds, so sums and ratios below lose nothing to whole
// units.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A noisy colour JPEG of about `bytes` bytes, coded as the application
// codes its photos (quality 100, a restart marker after every MCU row):
// noise keeps the entropy data as large as a real photo's.
std::string NoiseJpeg(std::size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out;
    for (int side = 600;; side += 40) {
        engine::Texture t(side, side);
        auto d = t.Data();
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng() & 0x3F);
        auto jpeg = engine::EncodeJpeg(t, 100);
        out.assign(jpeg.begin(), jpeg.end());
        if (out.size() >= bytes)
            break;
    }
    return out;
}

// The four photos of a set, sent by every sender.
struct BenchSet {
    std::vector<base::Wire::PhotoGroup> groups;
    std::string data;
};

// Four 3 MB noise JPEGs, or four camera-like 12-megapixel photos.
enum class Photos { Noise3MB, Camera12MP };

const BenchSet& SetPhotos(Photos photos)
{
    auto make = [](auto jpeg) {
        BenchSet s;
        for (unsigned i = 0; i < base::PHOTO_KINDS.size(); ++i) {
            std::string j = jpeg(i);
            s.groups.push_back({ base::PHOTO_KINDS[i], j.size() });
            s.data += j;
        }
        return s;
    };
    if (photos == Photos::Noise3MB) {
        static const BenchSet noise = make([](unsigned i) { return NoiseJpeg(3u << 20, i + 1); });
        return noise;
    }
    static const BenchSet camera = make([](unsigned i) {
        auto& j = *bench::CameraJpegs()[i];
        return std::string(j.begin(), j.end());
    });
    return camera;
}

// Each sender's own message (a name of its own): the station stores one
// copy of each message, so senders of one message would store only once.
std::string SetHeader(const BenchSet& set, int sender) { return base::Wire::Header("Dupont Marie " + std::to_string(sender), set.groups); }

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string p = (fs::temp_directory_path() / "qv-station-bench-XXXXXX").string();
        path = ::mkdtemp(p.data());
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// One sender: connect, write, half-close, read until the peer closes.
std::string Send(std::uint16_t port, const std::string& header, const std::string& data)
{
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::array<asio::const_buffer, 2> message { asio::buffer(header), asio::buffer(data) };
    asio::write(s, message);
    s.shutdown(tcp::socket::shutdown_send);
    std::string got;
    char buf[256];
    asio::error_code ec;
    while (!ec) {
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        got.append(buf, n);
    }
    return got;
}

// The plain receiver: a thread per connection writing what comes to one file,
// synced once at the end.
class Sink {
public:
    explicit Sink(fs::path folder)
        : folder_(std::move(folder))
        , acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        acceptor_.listen(64);
        // Binding to port 0 lets the system pick a free port, which is read back here for Port().
        port_ = acceptor_.local_endpoint().port();
        // Started in the body, once all members are constructed, since the thread uses acceptor_,
        // stop_ and workers_ at once.
        thread_ = std::thread([this] {
            for (int n = 0;; ++n) {
                asio::error_code ec;
                tcp::socket s(io_);
                acceptor_.accept(s, ec);
                if (ec || stop_)
                    break;
                workers_.emplace_back([this, s = std::move(s), n]() mutable { Receive(std::move(s), n); });
            }
        });
    }
    ~Sink()
    {
        // accept blocks, so stop_ is set first and a throwaway connection then wakes it; the loop
        // sees the flag and ends without giving that connection a worker.
        stop_ = true;
        try {
            asio::io_context io;
            tcp::socket s(io);
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        } catch (...) {
        }
        // The accept thread must end first: it adds to workers_, and the loop below walks that
        // vector.
        thread_.join();
        for (auto& w : workers_)
            w.join();
    }
    std::uint16_t Port() const { return port_; }

private:
    void Receive(tcp::socket s, int n)
    {
        auto path = folder_ / ("set-" + std::to_string(n));
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> buf(256 * 1024);
        asio::error_code ec;
        while (!ec) {
            std::size_t got = s.read_some(asio::buffer(buf), ec);
            if (got && ::write(fd, buf.data(), got) < 0)
                break;
        }
        ::fsync(fd);
        ::close(fd);
        ::unlink(path.c_str());
        // Comes after the fsync, so a sender waiting for the close counts the sync in its time.
        s.shutdown(tcp::socket::shutdown_both, ec);
    }

    fs::path folder_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ { 0 };
    std::atomic<bool> stop_ { false };
    std::thread thread_;
    std::vector<std::thread> workers_;
};

// Runs `senders` senders at once against the port; each one's time from
// start to verdict goes to `times`.
double Round(const BenchSet& set, std::uint16_t port, int senders, std::vector<double>* times, bool* allStored)
{
    std::vector<std::string> headers;
    for (int i = 0; i < senders; ++i)
        headers.push_back(SetHeader(set, i));
    std::vector<std::thread> threads;
    std::mutex mutex;
    auto t0 = Clock::now();
    for (int i = 0; i < senders; ++i)
        threads.emplace_back([&, i] {
            auto start = Clock::now();
            std::string verdict = Send(port, headers[static_cast<std::size_t>(i)], set.data);
            double t = Seconds(Clock::now() - start);
            std::lock_guard lock(mutex);
            if (times)
                times->push_back(t);
            if (allStored && !verdict.starts_with("QuorvantelisStored;4;"))
                *allStored = false;
        });
    for (auto& t : threads)
        t.join();
    return Seconds(Clock::now() - t0);
}

void BM_StationStore(benchmark::State& state, Photos photos)
{
    int senders = static_cast<int>(state.range(0));
    const BenchSet& set = SetPhotos(photos);
    std::size_t messageBytes = SetHeader(set, 0).size() + set.data.size();
    TempFolder dir;
    fs::create_directories(dir.path / "sink");
    Sink sink(dir.path / "sink");

    asio::io_context context;
    auto work = asio::make_work_guard(context);
    auto o = qvtest::LoopbackStationOptions((dir.path / "out").string(), "Bench");
    o.maxConnections = 64;
    station::Station::Reports quiet { [](const std::string&) {}, [](const std::string&) {} };
    station::Station st(context, o, quiet);
    std::thread io([&] { context.run(); });

    double stationTime = 0, sinkTime = 0;
    std::vector<double> times;
    bool allStored = true;
    for (auto _ : state) {
        double t = Round(set, st.TransferPort(), senders, &times, &allStored);
        state.SetIterationTime(t);
        stationTime += t;
        sinkTime += Round(set, sink.Port(), senders, nullptr, nullptr);
        state.PauseTiming();
        for (auto& e : fs::directory_iterator(dir.path / "out"))
            if (!e.path().filename().string().starts_with("."))
                fs::remove_all(e.path());
        state.ResumeTiming();
    }
    st.Stop();
    work.reset();
    io.join();
    if (!allStored)
        state.SkipWithError("a set was not stored");
    std::sort(times.begin(), times.end());
    state.counters["vs_sink"] = sinkTime / stationTime;
    state.counters["set_median_s"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["set_worst_s"] = times.empty() ? 0 : times.back();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * senders * messageBytes));
}
BENCHMARK_CAPTURE(BM_StationStore, noise, Photos::Noise3MB)
    ->Name("BM_StationStore/4x3MB")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// Sixteen sets of 50 MB at once would be held back by the memory budget.
BENCHMARK_CAPTURE(BM_StationStore, camera, Photos::Camera12MP)
    ->Name("BM_StationStore/4x12MP")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_Sha256(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(12u << 20);
    std::mt19937 rng(3);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        base::Sha256 digest;
        for (std::size_t at = 0; at < bytes.size(); at += 64 * 1024)
            digest.Update(std::span(bytes).subspan(at, std::min<std::size_t>(64 * 1024, bytes.size() - at)));
        benchmark::DoNotOptimize(digest.FinishHex());
        auto t1 = Clock::now();
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
        auto t2 = Clock::now();
        ours += Seconds(t1 - t0);
        theirs += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["vs_openssl"] = ours / theirs;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256)->Name("BM_Sha256/12MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
