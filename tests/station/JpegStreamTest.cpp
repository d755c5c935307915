/*
 * Checks that a photo judged while its bytes come in gets the same verdict and reason as one
 * checked when finished. Generated JPEGs, whole and damaged, go first through JpegDecodes for the
 * expected answer, then through Stream, which copies them piece by piece into a buffer of fixed
 * size and tells the JpegStream the running total until its result is ready. Two further tests
 * drive the stream by hand with their own way of running jobs: one counts them to show that strips
 * are decoded early, the other holds them back to see what becomes of them after Stop.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/gfx/Jpeg.h"
#include "tools/station/JpegCheck.h"
#include "tools/station/JpegStream.h"
#include "tools/station/JpegStrips.h"

using station::JpegStream;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The application's own photo: restart markers at every MCU row's end.
Bytes AppPhoto(int w, int h, unsigned seed = 1)
{
    engine::Texture t(w, h);
    std::mt19937 rng(seed);
    // Brightness follows the column, plus 0 to 31 of noise, and wraps at 256: column 300 starts
    // from 44. The noise gives the entropy-coded data some length to damage, and the fixed seed
    // gives the same photo on each run.
    auto d = t.Data();
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = i % 4 == 3 ? 255 : std::uint8_t((i / 4 % std::size_t(w)) + (rng() & 31));
    return engine::EncodeJpeg(t, 95);
}

// Another encoder's photo, without restart markers.
Bytes TurboPhoto(int w, int h, int sampling, int flags = 0, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    const bool gray = sampling == TJSAMP_GRAY;
    Bytes pixels(std::size_t(w) * std::size_t(h) * (gray ? 1 : 3));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 7 / 5 + (rng() & 63));
    tjhandle c = tjInitCompress();
    // Given a null pointer and a size of 0, the library allocates the output itself, so the bytes
    // are copied out and the buffer goes back through tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(c, pixels.data(), w, 0, h, gray ? TJPF_GRAY : TJPF_RGB, &out, &size, sampling, 90, flags), 0);
    Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(c);
    return jpeg;
}

// A camera's photo carries kilobytes of metadata before its frame.
Bytes WithComment(Bytes jpeg, std::size_t bytes)
{
    // The segment's length is big-endian and counts its own two bytes but not the marker: 3000
    // bytes of text give 3002, written 0x0B 0xBA. It has to fit 16 bits, so `bytes` may be 65533
    // at most.
    Bytes com = { 0xFF, 0xFE, std::uint8_t((bytes + 2) >> 8), std::uint8_t((bytes + 2) & 0xFF) };
    for (std::size_t i = 0; i < bytes; ++i)
        com.push_back(std::uint8_t('a' + i % 26));
    // Offset 2 is just after the start-of-image mark, which has to stay first.
    jpeg.insert(jpeg.begin() + 2, com.begin(), com.end());
    return jpeg;
}

// Gives the offset of each marker's 0xFF byte. Within entropy-coded data a 0xFF that is data is
// followed by a zero, so 0xFF with 0xD0 to 0xD7 can only be a restart marker. The photo must be
// one that Find splits, as its result is used unchecked.
std::vector<std::size_t> RestartMarkers(const Bytes& b)
{
    std::vector<std::size_t> at;
    for (std::size_t i = station::JpegStrips::Find(b)->scanStart; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)
            at.push_back(i);
    return at;
}

// Where the entropy-coded data starts: after the scan header.
std::size_t ScanData(const Bytes& b)
{
    // Walks from segment to segment, starting after the start-of-image mark. The length read
    // counts its own two bytes but not the marker, hence the 2 added: a comment of length 3002 at
    // offset 2 leads on to 3006. Searching for 0xFF 0xDA instead could hit the same bytes inside a
    // segment's contents.
    for (std::size_t i = 2; i + 4 <= b.size();) {
        std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (b[i + 1] == 0xDA)
            return i + 2 + length;
        i += 2 + length;
    }
    return b.size();
}

// The order matters: the test below uses these values as indices into its array of descriptions.
enum class Feed { ByteByByte, RandomChunks, AllAtOnce };

// Feeds the photo as `feed` says, from a buffer that stays in place, with
// the jobs on `pool` (or at once on this thread when there is none).
JpegStream::Verdict Stream(const Bytes& photo, Feed feed, asio::thread_pool* pool, unsigned seed = 7)
{
    // Allocated at full size before the stream is made, so the span handed over stays valid while
    // the bytes are filled in.
    auto owner = std::make_shared<Bytes>(photo.size());
    // Without a pool the job runs inside the stream's own call to post, so this path also
    // exercises a stream re-entered from Arrived.
    JpegStream::Post post = [pool](std::function<void()> job) {
        if (pool)
            asio::post(*pool, std::move(job));
        else
            job();
    };
    auto stream = std::make_shared<JpegStream>(owner, std::span<const std::uint8_t>(owner->data(), owner->size()), post);
    std::mt19937 rng(seed);
    std::size_t in = 0;
    // A do-while, so that an empty photo still gets one Arrived(0); otherwise the stream would
    // never be told of anything and the wait below would run out.
    do {
        // Random chunks are mostly of 1 to 64 bytes, with about one in four drawn from 1 to 4096,
        // so that chunk edges fall inside markers and headers as well as across long runs of data.
        std::size_t n = feed == Feed::AllAtOnce ? photo.size()
            : feed == Feed::ByteByByte          ? 1
                                                : 1 + rng() % (rng() % 4 == 0 ? 4096 : 64);
        n = std::min(n, photo.size() - in);
        // The bytes must be in place before Arrived announces them, since a job on another thread
        // may read them at once.
        std::copy_n(photo.begin() + std::ptrdiff_t(in), n, owner->begin() + std::ptrdiff_t(in));
        in += n;
        stream->Arrived(in);
    } while (in < photo.size());
    auto result = stream->Result();
    EXPECT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return result.get();
}

struct Case {
    std::string name;
    Bytes bytes;
    bool whole { false }; // good, yet checked whole once it is in
};

std::vector<Case> Valid()
{
    return {
        { "the application's, in strips", AppPhoto(333, 260) },
        { "the application's, one strip", AppPhoto(40, 16) },
        { "the application's, 1x1", AppPhoto(1, 1) },
        { "another's 4:2:0", TurboPhoto(301, 203, TJSAMP_420) },
        { "another's 4:4:4", TurboPhoto(97, 61, TJSAMP_444) },
        { "another's 4:2:2", TurboPhoto(64, 48, TJSAMP_422) },
        { "another's grey", TurboPhoto(131, 77, TJSAMP_GRAY) },
        { "another's 1x1", TurboPhoto(1, 1, TJSAMP_420) },
        { "another's, odd size", TurboPhoto(17, 9, TJSAMP_420) },
        { "another's, with metadata", WithComment(TurboPhoto(90, 60, TJSAMP_420), 3000) },
        { "the application's, with metadata", WithComment(AppPhoto(90, 60), 3000) },
        { "another's, progressive", TurboPhoto(150, 100, TJSAMP_420, TJFLAG_PROGRESSIVE), true },
    };
}

// Damaged photos, though not each is sure to fail: a random byte may equal the old one or do no
// harm. The test therefore asks the whole check for the expected verdict instead of assuming
// failure.
std::vector<Case> Broken()
{
    const Bytes app = AppPhoto(200, 260, 5), plain = TurboPhoto(180, 120, TJSAMP_420);
    const auto markers = RestartMarkers(app);
    std::vector<Case> cases;
    // Each change works on its own copy, so offsets taken from the undamaged photo hold for every
    // case.
    auto with = [&](std::string name, const Bytes& from, auto change) {
        Bytes b = from;
        change(b);
        cases.push_back({ std::move(name), std::move(b) });
    };
    for (const auto* photo : { &app, &plain }) {
        const std::string of = photo == &app ? " (in strips)" : " (plain)";
        const std::size_t data = ScanData(*photo);
        with("cut short" + of, *photo, [](Bytes& b) { b.resize(b.size() / 2); });
        // With the end mark put back, the last two bytes look right and the loss shows only in
        // decoding.
        with("cut short, an end mark after" + of, *photo, [](Bytes& b) {
            b.resize(b.size() / 2);
            b.insert(b.end(), { 0xFF, 0xD9 });
        });
        with("corrupt data in the middle" + of, *photo, [](Bytes& b) {
            // A result of 0xFF is replaced by 0x3C, so the altered bytes are wrong data and do not
            // themselves start a marker.
            for (std::size_t i = b.size() / 2; i < b.size() / 2 + 24; ++i)
                b[i] = std::uint8_t(b[i] * 37 + 11) == 0xFF ? 0x3C : std::uint8_t(b[i] * 37 + 11);
        });
        // 0xFF 0xC4 announces a Huffman table, which has no place within a scan.
        with("a marker inside the data" + of, *photo, [&](Bytes& b) { b[data + 100] = 0xFF, b[data + 101] = 0xC4; });
        with("no end of image" + of, *photo, [](Bytes& b) { b.resize(b.size() - 2); });
        // The garbage itself ends in an end mark, so looking at the last two bytes alone would not
        // reveal it.
        with("garbage after the end of image" + of, *photo, [](Bytes& b) { b.insert(b.end(), { 'z', 'z', 0xFF, 0xD9 }); });
        with("the headers only" + of, *photo, [&](Bytes& b) {
            b.resize(data);
            b.insert(b.end(), { 0xFF, 0xD9 });
        });
        with("data of the wrong length" + of, *photo, [&](Bytes& b) {
            b.erase(b.begin() + std::ptrdiff_t(data + 500), b.begin() + std::ptrdiff_t(data + 900));
        });
    }
    // Only the numbers trade places, 3 and 4; the markers' positions and the data between them
    // stay as they were.
    with("two restart markers swapped", app, [&](Bytes& b) { std::swap(b[markers[3] + 1], b[markers[4] + 1]); });
    // Two rows run together, and the numbering jumps from 3 to 5, as markers count 0 to 7 and
    // start over.
    with("a restart marker gone", app, [&](Bytes& b) {
        b.erase(b.begin() + std::ptrdiff_t(markers[12]), b.begin() + std::ptrdiff_t(markers[12] + 2));
    });
    with("a restart marker too many", app, [&](Bytes& b) {
        // Eight rows are repeated with their markers, numbered 0 to 7, so the numbering stays
        // unbroken and only the number of rows is wrong.
        Bytes row(b.begin() + std::ptrdiff_t(markers[8]), b.begin() + std::ptrdiff_t(markers[16]));
        b.insert(b.begin() + std::ptrdiff_t(markers[16]), row.begin(), row.end());
    });
    with("an end of image in the middle", app, [&](Bytes& b) { b[markers[10] + 1] = 0xD9; });
    with("marks only", {}, [](Bytes& b) { b = { 0xFF, 0xD8, 0xFF, 0xD9 }; });
    with("empty", {}, [](Bytes&) {});
    with("noise between the marks", {}, [](Bytes& b) {
        b = { 0xFF, 0xD8 };
        b.insert(b.end(), 500, 'q');
        b.insert(b.end(), { 0xFF, 0xD9 });
    });
    std::mt19937 rng(11);
    for (const auto* photo : { &app, &plain })
        for (int i = 0; i < 25; ++i) {
            // Leaves out the first two and last two bytes, so the start and end marks survive and
            // the damage falls between them.
            std::size_t at = 2 + rng() % (photo->size() - 4);
            std::uint8_t value = std::uint8_t(rng());
            with("byte " + std::to_string(at) + " = " + std::to_string(value) + (photo == &app ? " (in strips)" : " (plain)"),
                *photo, [&](Bytes& b) { b[at] = value; });
        }
    return cases;
}

}

// Whatever the photo and however its bytes come, the verdict and its
// reason are the whole check's; a good photo is found good as it arrives,
// not by the whole check after it (but for one of several scans).
TEST(JpegStream, GivesTheWholeChecksVerdictHoweverTheBytesCome)
{
    asio::thread_pool pool(4);
    int broken = 0;
    for (bool valid : { true, false })
        for (const Case& c : valid ? Valid() : Broken()) {
            std::string why;
            // The whole check is the reference here: its verdict and its reason are what each way
            // of feeding must reproduce.
            const bool decodes = station::JpegDecodes(c.bytes, why);
            if (valid) {
                ASSERT_TRUE(decodes) << c.name << ": " << why;
            }
            broken += !decodes;
            std::vector<std::pair<Feed, asio::thread_pool*>> feeds = { { Feed::AllAtOnce, nullptr },
                { Feed::AllAtOnce, &pool }, { Feed::RandomChunks, nullptr }, { Feed::RandomChunks, &pool } };
            // One Arrived call for each byte is slow, so larger photos skip this way of feeding.
            if (c.bytes.size() < 40000)
                feeds.push_back({ Feed::ByteByByte, nullptr });
            for (auto [feed, on] : feeds) {
                const char* how[] = { "byte by byte", "in random chunks", "all at once" };
                SCOPED_TRACE(c.name + ", fed " + how[int(feed)] + (on ? " on threads" : " inline"));
                auto v = Stream(c.bytes, feed, on);
                EXPECT_EQ(v.decodes, decodes);
                EXPECT_EQ(v.why, why);
                // Which path gave the verdict is checked for good photos only; a damaged one may
                // be settled by either.
                if (valid) {
                    EXPECT_EQ(v.whole, c.whole) << "a good photo went to the whole check, or one of several scans did not";
                }
            }
        }
    // Guards the test itself: if most of the 73 damaged cases decoded after all, agreement between
    // the two checks would show little.
    EXPECT_GT(broken, 40) << "the damage is mostly caught";
}

// A photo in strips has them decoded while the rest is still to come: the
// strips before the half are posted (and run) by the time its half is in.
TEST(JpegStream, DecodesStripsBeforeThePhotoEnds)
{
    const Bytes photo = AppPhoto(640, 1200);
    auto found = station::JpegStrips::Find(photo);
    ASSERT_TRUE(found);
    ASSERT_GE(found->strips.size(), 8u);
    // The buffer holds the whole photo from the start; what the stream may count on is only the
    // total passed to Arrived.
    auto owner = std::make_shared<Bytes>(photo);
    // Jobs run at once on this thread, so the count is settled whenever Arrived returns.
    std::atomic<int> jobs { 0 };
    auto stream = std::make_shared<JpegStream>(owner, std::span<const std::uint8_t>(*owner), [&](std::function<void()> job) {
        ++jobs;
        job();
    });
    // A strip ends before its restart marker, so the 2 takes in the marker that closes it.
    const std::size_t half = found->strips[found->strips.size() / 2].end + 2;
    for (std::size_t in = 0; in < half;)
        stream->Arrived(in = std::min(half, in + 10000));
    // The number of Arrived calls above, rounded up: a half of 25000 bytes takes 3. Each call
    // posts one job of its own, which is subtracted to leave the strips' jobs.
    int steps = int((half + 9999) / 10000);
    EXPECT_GE(jobs.load() - steps, int(found->strips.size() / 2)) << "the strips of the first half were decoded";
    EXPECT_EQ(stream->Result().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    stream->Arrived(photo.size());
    EXPECT_TRUE(stream->Result().get().decodes);
    // The extra 1 is the job of the last Arrived; what remains must be exactly one job per strip,
    // so none is decoded twice.
    EXPECT_EQ(jobs.load() - steps - 1, int(found->strips.size()));
}

// A transfer given up mid-photo stops its decoder: what was posted still
// runs safely after the stream and its bytes are let go, and finds nothing good.
TEST(JpegStream, StopsMidPhotoWithItsJobsStillQueued)
{
    for (const Bytes& photo : { AppPhoto(300, 900), TurboPhoto(400, 300, TJSAMP_420) }) {
        // Jobs are kept here and run by hand, which fixes the moment at which Stop comes between
        // them.
        std::vector<std::function<void()>> queued;
        std::weak_ptr<Bytes> bytes;
        std::shared_future<JpegStream::Verdict> result;
        {
            auto owner = std::make_shared<Bytes>(photo);
            bytes = owner;
            auto stream = std::make_shared<JpegStream>(owner, std::span<const std::uint8_t>(*owner),
                [&](std::function<void()> job) { queued.push_back(std::move(job)); });
            stream->Arrived(photo.size() / 3);
            ASSERT_EQ(queued.size(), 1u);
            stream->Arrived(photo.size() / 2);
            EXPECT_EQ(queued.size(), 1u) << "one step waits at a time";
            // Taken out of the vector before it runs, because running it may post another job and
            // so move the vector's elements.
            auto step = std::move(queued.front());
            queued.erase(queued.begin());
            step();
            stream->Arrived(photo.size() * 2 / 3);
            // Fetched while the stream still exists; the shared future remains usable after the
            // stream is gone.
            result = stream->Result();
            stream->Stop();
            stream->Arrived(photo.size());
        }
        EXPECT_FALSE(bytes.expired()) << "a queued job keeps the bytes";
        for (std::size_t i = 0; i < queued.size(); ++i)
            queued[i]();
        // Destroying the jobs drops the last references to the bytes, so the weak pointer must now
        // be expired.
        queued.clear();
        EXPECT_TRUE(bytes.expired());
        // A stopped stream may go without ever giving a verdict; get() then throws future_error,
        // which counts as not decoding.
        bool decodes = false;
        try {
            decodes = result.get().decodes;
        } catch (const std::future_error&) {
        }
        EXPECT_FALSE(decodes);
    }
}
