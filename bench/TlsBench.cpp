// BM_SendConfirmedTls/4x3MB: a paired tablet's send over TLS to the real
// station code until its stored verdict, vs_plain: over the same message sent
// in plaintext to the same station (--accept-unpaired) until its verdict,
// both back to back in each iteration.

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include "app/network/TlsLink.h"
#include "base/secure/SecureWire.h"
#include "engine/core/Log.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Texture.h"
#include "tools/station/PairingWindow.h"
#include "tests/support/StationRunner.h"
#include "tools/station/Station.h"

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The header lists each photo as kind;size; in the order its JPEG is appended to the data, so the
// sizes alone tell where each photo ends. The fixed seed gives the same pixels on every run.
std::string BenchMessage()
{
    static const char* KINDS[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
    std::string header = "QuorvantelisSendData;Dupont Marie;", data;
    std::mt19937 rng(11);
    for (auto* kind : KINDS) {
        engine::Texture t(1000, 1000);
        auto pixels = t.Data();
        // Every fourth byte (k = 3, 7, 11...) is alpha and stays opaque; the others are noise,
        // which keeps the JPEG large.
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = (k % 4 == 3) ? 255 : static_cast<std::uint8_t>(rng());
        t.Apply();
        auto jpeg = engine::EncodeJpeg(t, 100);
        header += std::string(kind) + ";" + std::to_string(jpeg.size()) + ";";
        data.append(jpeg.begin(), jpeg.end());
    }
    // The last size already ends with a semicolon, so three stand in a row before the first JPEG
    // byte.
    return header + ";;" + data;
}

std::string Plain(std::uint16_t port, const std::string& message)
{
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(s, asio::buffer(message));
    // Closing only the sending side marks the end of the message and leaves the socket open for
    // the verdict. The read below then runs until the peer closes, which lands in ec instead of
    // throwing.
    s.shutdown(tcp::socket::shutdown_send);
    std::string answer;
    asio::error_code ec;
    asio::read(s, asio::dynamic_buffer(answer), ec);
    return answer;
}

void BM_SendConfirmedTls(benchmark::State& state)
{
    engine::Log::SetConsoleEnabled(false);
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/qv-bench-tls-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::path root(folder);
    asio::io_context stationContext;
    // Without the guard, run() would return as soon as the context had nothing pending.
    auto work = asio::make_work_guard(stationContext);
    // Unpaired tablets accepted: the plaintext side of the comparison.
    auto o = qvtest::LoopbackStationOptions((root / "out").string(), "Bench");
    auto st = std::make_unique<station::Station>(stationContext, o);
    std::thread stationThread([&] { stationContext.run(); });

    asio::io_context tabletContext;
    auto tabletWork = asio::make_work_guard(tabletContext);
    std::thread tabletThread([&] { tabletContext.run(); });
    auto tablet = secure::Identity::LoadOrCreate(root / "tablet", "Bench tablet");
    auto stationKey = st->Identity().KeyFingerprint();
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), st->TlsPort());
    // Turns the asynchronous send into a blocking call: the callback fills the promise while this
    // thread waits on the future. The tablet's context must therefore run on another thread, and
    // the callback may fire only once, as a second set_value throws.
    auto talk = [&](secure::TlsContext::Check pin, TlsLink::Parts bytes) {
        std::promise<TlsLink::Result> done;
        TlsLink::Start(tabletContext, at, tablet, std::move(pin), std::move(bytes), [&](const TlsLink::Result& r) { done.set_value(r); });
        return done.get_future().get();
    };
    // Pairing happens once, before the timed loop. This first connection checks the station's key
    // against the pairing code; the timed ones compare it with the fingerprint itself.
    auto code = station::PairingWindow(st->Folder() / ".station-identity").Open(stationKey, std::chrono::system_clock::now());
    auto paired = talk([code](const secure::Fingerprint& k) { return code.Pins(k); }, TlsLink::Bytes(secure::PairRequest(code.SecretHex(), "Bench")));
    if (!paired.answer.starts_with(secure::PAIRED_TAG)) {
        // No return here: both threads are running, and destroying a joinable std::thread ends the
        // process, so a failure must still reach the joins below.
        state.SkipWithError(("not paired: " + paired.answer + paired.error).c_str());
    } else {
        auto message = BenchMessage();
        TlsLink::Parts parts { std::make_shared<const std::vector<std::uint8_t>>(message.begin(), message.end()) };
        double tls = 0, plain = 0;
        for (auto _ : state) {
            auto t0 = Clock::now();
            auto r = talk([stationKey](const secure::Fingerprint& k) { return k == stationKey; }, parts);
            auto t1 = Clock::now();
            auto p = Plain(st->TransferPort(), message);
            auto t2 = Clock::now();
            // Both verdicts must report four photos stored, or the times would compare unequal
            // work. The break skips this iteration's times and goes on to the teardown.
            if (!r.answer.starts_with("QuorvantelisStored;4;") || !p.starts_with("QuorvantelisStored;4;")) {
                state.SkipWithError(("not stored: " + r.answer + r.error + " / " + p).c_str());
                break;
            }
            // Only the TLS send counts as the iteration's time; the plain send enters the ratio
            // alone. With 0.3 s over TLS and 0.2 s plain, vs_plain is 1.5.
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
            tls += std::chrono::duration<double>(t1 - t0).count();
            plain += std::chrono::duration<double>(t2 - t1).count();
        }
        state.counters["vs_plain"] = plain > 0 ? tls / plain : 0;
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    }
    // Each guard is released before its join, since run() would otherwise never return. The
    // station is destroyed only once its thread has ended and while its context still exists, and
    // the folder holding its files goes last.
    tabletWork.reset();
    tabletThread.join();
    st->Stop();
    work.reset();
    stationThread.join();
    st.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_SendConfirmedTls)->Name("BM_SendConfirmedTls/4x3MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
