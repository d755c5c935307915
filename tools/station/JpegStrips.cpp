/*
 * Splits a baseline JPEG at its restart markers into strips that decode on their own, and spreads
 * those decodes over a pool of threads. StripScan works in two stages: ReadHeaders derives the
 * strip geometry, then ReadMarkers records where each restart lies, starting from the offset the
 * headers left. At turns those offsets into byte ranges, and Decodes wraps one range in the
 * photo's headers to make a small JPEG. StripsDecode ties them together: it finds the strips, runs
 * Decodes for each through StripPool and reports the failing strip with the lowest index.
 */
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

// Reads at and at + 1 with no bounds check, so callers first make sure both bytes are in.
std::size_t Be16(std::span<const std::uint8_t> b, std::size_t at) { return (std::size_t(b[at]) << 8) | b[at + 1]; }

// Strips of about this many per photo: enough for every core, few enough
// that each one's headers cost nothing beside its data.
constexpr std::size_t STRIPS = 32;

}

// Can be called again with more bytes: at_ moves only past segments that are wholly in, and no
// field changes before that test, so a segment cut short is simply read afresh next time.
StripScan::Headers StripScan::ReadHeaders(std::span<const std::uint8_t> b, std::size_t total)
{
    // Short of a segment: more is to come, or the photo ends in its headers.
    const Headers cut = b.size() < total ? Headers::More : Headers::None;
    if (b.size() < 4)
        return cut;
    if (b[0] != 0xFF || b[1] != 0xD8)
        return Headers::None;
    for (;;) {
        std::size_t i = at_;
        if (i + 4 > b.size())
            return cut;
        if (b[i] != 0xFF)
            return Headers::None;
        std::uint8_t marker = b[i + 1];
        std::size_t length = Be16(b, i + 2);
        if (length < 2)
            return Headers::None;
        if (i + 2 + length > b.size())
            return cut;
        std::span<const std::uint8_t> body = b.subspan(i + 4, length - 2);
        if (marker == 0xC0 || marker == 0xC1) {
            if (frame_ || body.size() < 6)
                return Headers::None;
            frame_ = true;
            frameHeader_ = i;
            height_ = int(Be16(body, 1));
            width_ = int(Be16(body, 3));
            components_ = body[5];
            if (body[0] != 8 || components_ < 1 || body.size() < 6 + 3 * std::size_t(components_))
                return Headers::None;
            for (int c = 0; c < components_; ++c) {
                std::uint8_t f = body[6 + 3 * std::size_t(c) + 1];
                // The high half is the horizontal factor and the low half the vertical: 0x22 on
                // one component and 0x11 on the others give 2 and 2, an MCU of 16 by 16 pixels.
                hMax_ = std::max(hMax_, int(f >> 4));
                vMax_ = std::max(vMax_, int(f & 15));
            }
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return Headers::None; // progressive, lossless, arithmetic: checked whole
        } else if (marker == 0xDD) {
            if (body.size() < 2)
                return Headers::None;
            interval_ = Be16(body, 0);
        } else if (marker == 0xDA) {
            if (!frame_ || body.empty() || body[0] != components_)
                return Headers::None; // one scan holds every component, or the photo is checked whole
            scanStart_ = i + 2 + length;
            break;
        } else if (marker < 0xC0 || marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            return Headers::None;
        }
        at_ = i + 2 + length;
    }
    if (width_ <= 0 || height_ <= 0 || interval_ == 0)
        return Headers::None;
    // A scan of one component is not interleaved: its MCU is a single 8 by 8 block whatever
    // sampling factors the frame header gives.
    const int mcuW = components_ == 1 ? 8 : 8 * hMax_, mcuH = components_ == 1 ? 8 : 8 * vMax_;
    const std::size_t perRow = std::size_t((width_ + mcuW - 1) / mcuW), mcuRows = std::size_t((height_ + mcuH - 1) / mcuH);
    // An interval ending inside a row could not start a strip of full-width rows. At 4000 pixels
    // and 16-pixel MCUs a row has 250, so intervals of 250 or 500 pass and 300 does not.
    if (interval_ % perRow != 0)
        return Headers::None;
    const std::size_t rowsPerInterval = interval_ / perRow;
    intervals_ = (mcuRows + rowsPerInterval - 1) / rowsPerInterval;
    if (intervals_ < 2)
        return Headers::None;
    // A multiple of eight, so every strip begins where the numbering is back at 0xD0, and large
    // enough that there are at most STRIPS strips. A height of 3000 with 16-pixel MCU rows and one
    // row per interval gives 188 intervals, groups of 8, strips of 128 rows and a count of 24; 300
    // intervals would give groups of 16.
    group_ = 8 * std::max<std::size_t>(1, (intervals_ + 8 * STRIPS - 1) / (8 * STRIPS));
    stripRows_ = int(group_ * rowsPerInterval) * mcuH;
    count_ = (intervals_ + group_ - 1) / group_;
    restarts_.reserve(intervals_);
    next_ = scanStart_;
    return Headers::Strips;
}

bool StripScan::ReadMarkers(std::span<const std::uint8_t> b, std::size_t total)
{
    // Every restart marker in order, and the end of image last of all. A
    // 0xFF is read with the byte after it, so the last byte in waits.
    std::size_t k = next_;
    while (!end_ && k + 1 < b.size()) {
        // The search leaves out the last byte in. When nothing is found, k rests on that byte, so
        // a 0xFF there is paired with its successor on the next call.
        const std::uint8_t* at = static_cast<const std::uint8_t*>(std::memchr(b.data() + k, 0xFF, b.size() - 1 - k));
        if (!at) {
            k = b.size() - 1;
            break;
        }
        k = std::size_t(at - b.data());
        std::uint8_t next = b[k + 1];
        // A zero after 0xFF marks a data byte of 0xFF, not a marker.
        if (next == 0x00) {
            k += 2;
        } else if (next == 0xFF) {
            k += 1; // fill before a marker
        } else if (next >= 0xD0 && next <= 0xD7) {
            // The size of restarts_ is the index of the marker expected now: the ninth, at index
            // 8, must be 0xD0 again. One marker fewer than intervals is allowed, since none
            // follows the last interval.
            if (next != 0xD0 + restarts_.size() % 8 || restarts_.size() + 1 >= intervals_)
                return false;
            restarts_.push_back(k);
            k += 2;
        } else if (next == 0xD9 && k + 2 == total) {
            end_ = k;
            k += 2;
        } else {
            return false;
        }
    }
    next_ = k;
    return true;
}

bool StripScan::Whole() const { return end_ && restarts_.size() == intervals_ - 1; }

std::size_t StripScan::Ready() const
{
    if (Whole())
        return count_;
    // Strip n is complete once restart (n + 1) * group_ - 1 is known. With groups of 8, 20
    // restarts make two strips ready.
    return std::min(count_ - 1, restarts_.size() / group_);
}

// Needs n below Ready(), or the offsets read here are not recorded yet. restarts_[k] is the marker
// that ends interval k: with groups of 8, strip 1 runs from just after restarts_[7] up to
// restarts_[15], leaving both markers out.
JpegStrips::Strip StripScan::At(std::size_t n) const
{
    const std::size_t first = n * group_, last = std::min(intervals_, first + group_);
    JpegStrips::Strip strip;
    strip.begin = first == 0 ? scanStart_ : restarts_[first - 1] + 2;
    strip.end = last == intervals_ ? end_ : restarts_[last - 1];
    // The last strip takes the rows that remain: 3000 rows in strips of 128 leave 3000 - 23 * 128
    // = 56 for strip 23.
    strip.height = std::min(stripRows_, height_ - int(n) * stripRows_);
    return strip;
}

std::optional<JpegStrips> JpegStrips::Find(std::span<const std::uint8_t> b)
{
    StripScan scan;
    if (scan.ReadHeaders(b, b.size()) != StripScan::Headers::Strips || !scan.ReadMarkers(b, b.size()) || !scan.Whole())
        return std::nullopt;
    JpegStrips s;
    s.scanStart = scan.ScanStart();
    s.frameHeader = scan.FrameHeader();
    for (std::size_t n = 0; n < scan.Count(); ++n)
        s.strips.push_back(scan.At(n));
    return s;
}

bool JpegStrips::Decodes(std::span<const std::uint8_t> b, std::size_t i, std::string& why) const
{
    // Strips can be decoded at the same time: each call builds its own buffer, uses its thread's
    // decoder and only reads the photo. An index out of range throws.
    const Strip& strip = strips.at(i);
    const std::size_t count = strips.size();
    // The photo's headers with the strip's height, its data, an end.
    std::vector<std::uint8_t> jpeg;
    jpeg.reserve(scanStart + (strip.end - strip.begin) + 2);
    jpeg.insert(jpeg.end(), b.begin(), b.begin() + std::ptrdiff_t(scanStart));
    // The height follows the marker, the length and the precision byte, five bytes into the frame
    // header. Without this patch the decoder would expect the whole photo's rows and warn that
    // data ran out.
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
    // One decoder per thread, kept from strip to strip and destroyed when the thread ends.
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
    // All entropy-coded data is still read at this scale, but each 8 by 8 block yields one pixel:
    // a strip of 4000 by 128 needs only 500 by 16 bytes of gray.
    tjscalingfactor eighth { 1, 8 };
    int w = TJSCALED(width, eighth), h = TJSCALED(height, eighth);
    std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h));
    if (tjDecompress2(tj.h, jpeg.data(), size, pixels.data(), w, 0, h, TJPF_GRAY, TJFLAG_STOPONWARNING) != 0) {
        why = "does not decode: " + std::string(tjGetErrorStr2(tj.h)) + " (strip " + std::to_string(i + 1) + " of "
            + std::to_string(count) + ")";
        // A failed call may leave the instance mid-stream.
        tjDestroy(tj.h);
        tj.h = tjInitDecompress();
        return false;
    }
    return true;
}

// The job is borrowed from the caller of Run, who stays until done equals count. A worker may hold
// the batch longer, but then next is past count and it no longer touches the job.
struct StripPool::Batch {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::atomic<std::size_t> next { 0 };
    std::size_t done { 0 }; // under State::mutex
};

// Workers hold this through a plain pointer, so the pool deletes it only after joining them.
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
            // May step past count when the caller has taken the last job; the batch is then
            // dropped from the queue. The lock has been held since front(), so pop_front removes
            // this same batch.
            std::size_t i = batch->next.fetch_add(1);
            if (i >= batch->count) {
                batches.pop_front();
                continue;
            }
            // Jobs run unlocked so that other threads can take theirs meanwhile; the lock is held
            // again on return, as the worker loop expects.
            lock.unlock();
            (*batch->job)(i);
            lock.lock();
            // Several callers may wait on this one condition, each for its own batch, so all are
            // woken.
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
    // Counts from 1 because the caller of Run is a worker too: a pool of 4 starts three threads, a
    // pool of 1 starts none.
    for (int t = 1; t < threads; ++t)
        state_->threads.emplace_back([s = state_] {
            std::unique_lock lock(s->mutex);
            for (;;) {
                if (s->stop)
                    return;
                // The lock is held from the failed search until wait releases it, so a batch
                // pushed in between cannot go unnoticed.
                if (!s->RunOne(lock))
                    s->wake.wait(lock);
            }
        });
}

StripPool::~StripPool()
{
    {
        // Set under the mutex, so a worker cannot miss it between testing stop and going to sleep.
        // The lock must be released before the joins, as workers need it to leave.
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
        // The affinity mask counts the cores this process may use, which can be fewer than the
        // machine has. hardware_concurrency may return 0, hence the floor of 1.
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
    // Jobs taken by workers may still be running, and they use the caller's job and whatever it
    // captures.
    state_->finished.wait(lock, [&] { return batch->done == count; });
}

std::optional<bool> StripsDecode(std::span<const std::uint8_t> jpeg, std::string& why, StripPool& pool)
{
    auto strips = JpegStrips::Find(jpeg);
    if (!strips)
        return std::nullopt;
    std::vector<std::string> whys(strips->strips.size());
    // Not vector<bool>, whose packed bits would make jobs on different strips write to the same
    // byte.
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
