#include "tools/station/JpegStrips.h"

#include <sched.h>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace station {

namespace {

std::size_t Be16(std::span<const std::uint8_t> b, std::size_t at) { return (std::size_t(b[at]) << 8) | b[at + 1]; }

// Strips of about this many per photo: enough for every core, few enough
// that each one's headers cost nothing beside its data.
constexpr std::size_t STRIPS = 32;

}

std::optional<JpegStrips> JpegStrips::Find(std::span<const std::uint8_t> b)
{
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    JpegStrips s;
    std::size_t i = 2, interval = 0;
    int width = 0, height = 0, components = 0, hMax = 1, vMax = 1;
    bool frame = false;
    for (;;) {
        if (i + 4 > b.size() || b[i] != 0xFF)
            return std::nullopt;
        std::uint8_t marker = b[i + 1];
        std::size_t length = Be16(b, i + 2);
        if (length < 2 || i + 2 + length > b.size())
            return std::nullopt;
        std::span<const std::uint8_t> body = b.subspan(i + 4, length - 2);
        if (marker == 0xC0 || marker == 0xC1) {
            if (frame || body.size() < 6)
                return std::nullopt;
            frame = true;
            s.frameHeader = i;
            height = int(Be16(body, 1));
            width = int(Be16(body, 3));
            components = body[5];
            if (body[0] != 8 || components < 1 || body.size() < 6 + 3 * std::size_t(components))
                return std::nullopt;
            for (int c = 0; c < components; ++c) {
                std::uint8_t f = body[6 + 3 * std::size_t(c) + 1];
                hMax = std::max(hMax, int(f >> 4));
                vMax = std::max(vMax, int(f & 15));
            }
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return std::nullopt; // progressive, lossless, arithmetic: checked whole
        } else if (marker == 0xDD) {
            if (body.size() < 2)
                return std::nullopt;
            interval = Be16(body, 0);
        } else if (marker == 0xDA) {
            if (!frame || body.empty() || body[0] != components)
                return std::nullopt; // one scan holds every component, or the photo is checked whole
            s.scanStart = i + 2 + length;
            break;
        } else if (marker < 0xC0 || marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            return std::nullopt;
        }
        i += 2 + length;
    }
    if (width <= 0 || height <= 0 || interval == 0)
        return std::nullopt;
    const int mcuW = components == 1 ? 8 : 8 * hMax, mcuH = components == 1 ? 8 : 8 * vMax;
    const std::size_t perRow = std::size_t((width + mcuW - 1) / mcuW), mcuRows = std::size_t((height + mcuH - 1) / mcuH);
    if (interval % perRow != 0)
        return std::nullopt;
    const std::size_t rowsPerInterval = interval / perRow;
    const std::size_t intervals = (mcuRows + rowsPerInterval - 1) / rowsPerInterval;
    if (intervals < 2)
        return std::nullopt;

    // Every restart marker in order, and the end of image last of all.
    std::vector<std::size_t> restarts;
    restarts.reserve(intervals);
    std::size_t end = 0;
    for (std::size_t k = s.scanStart; k + 1 < b.size();) {
        const std::uint8_t* at = static_cast<const std::uint8_t*>(std::memchr(b.data() + k, 0xFF, b.size() - 1 - k));
        if (!at)
            break;
        k = std::size_t(at - b.data());
        std::uint8_t next = b[k + 1];
        if (next == 0x00) {
            k += 2;
        } else if (next == 0xFF) {
            k += 1; // fill before a marker
        } else if (next >= 0xD0 && next <= 0xD7) {
            if (next != 0xD0 + restarts.size() % 8)
                return std::nullopt;
            restarts.push_back(k);
            k += 2;
        } else if (next == 0xD9 && k + 2 == b.size()) {
            end = k;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!end || restarts.size() != intervals - 1)
        return std::nullopt;

    const std::size_t group = 8 * std::max<std::size_t>(1, (intervals + 8 * STRIPS - 1) / (8 * STRIPS));
    const int stripRows = int(group * rowsPerInterval) * mcuH;
    for (std::size_t first = 0, n = 0; first < intervals; first += group, ++n) {
        std::size_t last = std::min(intervals, first + group);
        Strip strip;
        strip.begin = first == 0 ? s.scanStart : restarts[first - 1] + 2;
        strip.end = last == intervals ? end : restarts[last - 1];
        strip.height = std::min(stripRows, height - int(n) * stripRows);
        s.strips.push_back(strip);
    }
    return s;
}

bool JpegStrips::Decodes(std::span<const std::uint8_t> b, std::size_t i, std::string& why) const
{
    const Strip& strip = strips.at(i);
    // The photo's headers with the strip's height, its data, an end.
    std::vector<std::uint8_t> jpeg;
    jpeg.reserve(scanStart + (strip.end - strip.begin) + 2);
    jpeg.insert(jpeg.end(), b.begin(), b.begin() + std::ptrdiff_t(scanStart));
    jpeg[frameHeader + 5] = std::uint8_t(strip.height >> 8);
    jpeg[frameHeader + 6] = std::uint8_t(strip.height & 0xFF);
    jpeg.insert(jpeg.end(), b.begin() + std::ptrdiff_t(strip.begin), b.begin() + std::ptrdiff_t(strip.end));
    jpeg.insert(jpeg.end(), { 0xFF, 0xD9 });

    struct Handle {
        tjhandle h { tjInitDecompress() };
        ~Handle()
        {
            if (h)
                tjDestroy(h);
        }
    };
    thread_local Handle tj;
    if (!tj.h) {
        why = "no JPEG decoder";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto size = static_cast<unsigned long>(jpeg.size());
    if (tjDecompressHeader3(tj.h, jpeg.data(), size, &width, &height, &subsampling, &colorspace) != 0) {
        why = std::string("no JPEG header: ") + tjGetErrorStr2(tj.h);
        tjDestroy(tj.h);
        tj.h = tjInitDecompress();
        return false;
    }
    tjscalingfactor eighth { 1, 8 };
    int w = TJSCALED(width, eighth), h = TJSCALED(height, eighth);
    std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h));
    if (tjDecompress2(tj.h, jpeg.data(), size, pixels.data(), w, 0, h, TJPF_GRAY, TJFLAG_STOPONWARNING) != 0) {
        why = "does not decode: " + std::string(tjGetErrorStr2(tj.h)) + " (strip " + std::to_string(i + 1) + " of "
            + std::to_string(strips.size()) + ")";
        // A failed call may leave the instance mid-stream.
        tjDestroy(tj.h);
        tj.h = tjInitDecompress();
        return false;
    }
    return true;
}

struct StripPool::Batch {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::atomic<std::size_t> next { 0 };
    std::size_t done { 0 }; // under State::mutex
};

struct StripPool::State {
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<std::shared_ptr<Batch>> batches; // with jobs not yet taken
    bool stop { false };
    std::vector<std::thread> threads;

    // Takes one job of the oldest batch that has one; false when none has.
    bool RunOne(std::unique_lock<std::mutex>& lock)
    {
        while (!batches.empty()) {
            auto batch = batches.front();
            std::size_t i = batch->next.fetch_add(1);
            if (i >= batch->count) {
                batches.pop_front();
                continue;
            }
            lock.unlock();
            (*batch->job)(i);
            lock.lock();
            if (++batch->done == batch->count)
                finished.notify_all();
            return true;
        }
        return false;
    }
};

StripPool::StripPool(int threads)
    : state_(new State)
{
    for (int t = 1; t < threads; ++t)
        state_->threads.emplace_back([s = state_] {
            std::unique_lock lock(s->mutex);
            for (;;) {
                if (s->stop)
                    return;
                if (!s->RunOne(lock))
                    s->wake.wait(lock);
            }
        });
}

StripPool::~StripPool()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    for (auto& t : state_->threads)
        t.join();
    delete state_;
}

StripPool& StripPool::Shared()
{
    static StripPool pool([] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return std::max(1, CPU_COUNT(&set));
        return std::max(1, int(std::thread::hardware_concurrency()));
    }());
    return pool;
}

void StripPool::Run(std::size_t count, const std::function<void(std::size_t)>& job)
{
    if (count == 0)
        return;
    auto batch = std::make_shared<Batch>();
    batch->job = &job;
    batch->count = count;
    std::unique_lock lock(state_->mutex);
    state_->batches.push_back(batch);
    state_->wake.notify_all();
    // The caller works on its own batch first, then waits for the rest.
    while (batch->next.load() < count) {
        std::size_t i = batch->next.fetch_add(1);
        if (i >= count)
            break;
        lock.unlock();
        job(i);
        lock.lock();
        ++batch->done;
    }
    state_->finished.wait(lock, [&] { return batch->done == count; });
}

std::optional<bool> StripsDecode(std::span<const std::uint8_t> jpeg, std::string& why, StripPool& pool)
{
    auto strips = JpegStrips::Find(jpeg);
    if (!strips)
        return std::nullopt;
    std::vector<std::string> whys(strips->strips.size());
    std::vector<char> ok(strips->strips.size(), 0);
    pool.Run(strips->strips.size(), [&](std::size_t i) { ok[i] = strips->Decodes(jpeg, i, whys[i]); });
    for (std::size_t i = 0; i < ok.size(); ++i)
        if (!ok[i]) {
            why = whys[i];
            return false;
        }
    return true;
}

}
