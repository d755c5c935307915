/*
 * Encodes small generated textures to JPEG and decodes them back, checking size, orientation and
 * colours, then checks that bad qualities, broken data and oversized claims end in exceptions.
 * Gradient draws the picture, EncodeJpeg turns it into bytes, and the failure tests cut, patch or
 * pad those bytes before DecodeJpeg sees them. The size-limit tests also compare PixelPool
 * counters from before and after the decode, so a refusal that comes after a large buffer was
 * taken still fails.
 */
#include "engine/gfx/Jpeg.h"

#include "engine/gfx/PixelPool.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using engine::Texture;

namespace {

// A smooth gradient with a bright block in the bottom-left corner, so that
// a flipped decode would be caught.
engine::TexturePtr Gradient(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = d.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // At 64 x 48 the block covers x 0..15 and y 0..11; at 1 x 1 both limits are 0 and no
            // block is drawn.
            bool corner = x < w / 4 && y < h / 4;
            p[0] = corner ? 250 : std::uint8_t(x * 255 / w);
            p[1] = corner ? 250 : std::uint8_t(y * 255 / h);
            p[2] = corner ? 250 : 60;
            // JPEG stores no alpha, so an opaque source lets the round trip be compared over all
            // four bytes.
            p[3] = 255;
        }
    return t;
}

}

TEST(Jpeg, RoundTripKeepsSizeOrientationAndContent)
{
    // 17 x 9 leaves partly filled 8 x 8 blocks at the edges, and 1 x 1 is the smallest size a
    // texture accepts.
    for (auto [w, h] : { std::pair { 64, 48 }, std::pair { 17, 9 }, std::pair { 1, 1 } }) {
        auto source = Gradient(w, h);
        std::vector<std::uint8_t> bytes = engine::EncodeJpeg(*source, 100);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);

        engine::TexturePtr decoded = engine::DecodeJpeg(bytes);
        ASSERT_EQ(decoded->Width(), w);
        ASSERT_EQ(decoded->Height(), h);
        auto a = source->Data();
        auto b = decoded->Data();
        int worst = 0;
        // JPEG loses detail even at quality 100, so the largest byte difference is bounded instead
        // of asking for equality. Where the corner block is drawn, a vertical flip would put blue
        // 60 where 250 belongs, a difference of 190.
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 6) << w << "x" << h;
    }
}

TEST(Jpeg, LowerQualityIsSmaller)
{
    auto source = Gradient(64, 64);
    EXPECT_LT(engine::EncodeJpeg(*source, 30).size(), engine::EncodeJpeg(*source, 100).size());
}

TEST(Jpeg, RejectsQualityOutsideOneToHundred)
{
    Texture t(2, 2);
    EXPECT_THROW(engine::EncodeJpeg(t, 0), std::invalid_argument);
    EXPECT_THROW(engine::EncodeJpeg(t, 101), std::invalid_argument);
}

TEST(Jpeg, BadInputGivesAClearError)
{
    auto good = engine::EncodeJpeg(*Gradient(32, 32), 90);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        { "empty", {}, "no data" },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, "not a JPEG" },
        { "header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), "DecodeJpeg" },
        { "truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), "DecodeJpeg" },
    };
    for (const Case& c : cases) {
        try {
            engine::DecodeJpeg(c.bytes);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const engine::JpegError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Jpeg, HeaderClaimingAHugeImageIsRejectedBeforeItsBufferIsTaken)
{
    auto small = engine::EncodeJpeg(*Gradient(16, 16), 90);
    // The baseline frame header: FF C0, length, precision, height, width.
    std::size_t sof = 0;
    // The bound keeps sof + 8, the last byte patched below, inside the file. Offset 0 holds the FF
    // D8 start marker, so sof == 0 can stand for "not found".
    for (std::size_t i = 0; i + 8 < small.size(); ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    // Both sizes are big-endian 16-bit fields: 65500 is 0xFFDC, written as FF then DC. The
    // compressed data stays that of a 16 x 16 picture.
    auto claim = [&](int w, int h) {
        auto bytes = small;
        bytes[sof + 5] = std::uint8_t(h >> 8);
        bytes[sof + 6] = std::uint8_t(h & 0xFF);
        bytes[sof + 7] = std::uint8_t(w >> 8);
        bytes[sof + 8] = std::uint8_t(w & 0xFF);
        return bytes;
    };
    struct Case {
        int width, height;
    };
    const Case cases[] = { { 8192, 8192 }, { 65500, 4096 }, { 4096, 65500 } };
    for (const Case& c : cases) {
        auto before = engine::PixelPool::GetStats().acquiredBytes;
        try {
            engine::DecodeJpeg(claim(c.width, c.height));
            ADD_FAILURE() << c.width << "x" << c.height << ": no exception";
        } catch (const engine::JpegError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot hold"), std::string::npos) << e.what();
        }
        // Even the smallest claim, 8192 x 8192, needs 256 MiB at four bytes a pixel, so growth
        // under 1 MiB shows that no such buffer was requested.
        EXPECT_LT(engine::PixelPool::GetStats().acquiredBytes - before, std::uint64_t(1) << 20)
            << c.width << "x" << c.height;
    }
}

TEST(Jpeg, MoreThanTheDecodeLimitIsRefusedWhateverTheFileSize)
{
    auto small = engine::EncodeJpeg(*Gradient(16, 16), 90);
    std::size_t sof = 0;
    for (std::size_t i = 0; i + 8 < small.size() && !sof; ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0)
            sof = i;
    ASSERT_NE(sof, 0u);
    // 23170 x 23170 is 536 megapixels; the padding makes the density check pass.
    auto bytes = small;
    // Offsets 5 and 7 are height and width, and 23170 is 0x5A82. At four bytes a pixel the claim
    // comes to 2,147,395,600 bytes, just under 2^31.
    for (std::size_t k : { 5u, 7u }) {
        bytes[sof + k] = std::uint8_t(23170 >> 8);
        bytes[sof + k + 1] = std::uint8_t(23170 & 0xFF);
    }
    // 536,848,900 pixels over 537,600 bytes is about 999 pixels per byte.
    bytes.resize(525 * 1024, 0);
    auto before = engine::PixelPool::GetStats().acquiredBytes;
    try {
        engine::DecodeJpeg(bytes);
        ADD_FAILURE() << "no exception";
    } catch (const engine::JpegError& e) {
        EXPECT_NE(std::string(e.what()).find("megapixels a decode may produce"), std::string::npos) << e.what();
    }
    EXPECT_LT(engine::PixelPool::GetStats().acquiredBytes - before, std::uint64_t(1) << 20);
}

TEST(Jpeg, DecodingStillWorksAfterABadInput)
{
    auto good = engine::EncodeJpeg(*Gradient(16, 8), 90);
    const std::vector<std::vector<std::uint8_t>> bad = {
        { 'h', 'e', 'l', 'l', 'o' },
        std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
        std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
    };
    // A good decode follows each failure, so state left behind by any one of them shows up under
    // its index.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_THROW(engine::DecodeJpeg(bad[i]), engine::JpegError) << i;
        try {
            auto t = engine::DecodeJpeg(good);
            EXPECT_EQ(t->Width(), 16) << i;
            EXPECT_EQ(t->Height(), 8) << i;
        } catch (const engine::JpegError& e) {
            ADD_FAILURE() << "after bad input " << i << ": " << e.what();
        }
    }
}
