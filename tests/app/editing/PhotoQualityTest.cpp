/*
 * Checks how photos are measured and judged, using a folder of labelled JPEGs, enlarged copies of
 * some of them, frames of the synthetic camera and hand-made measures. Measure turns pixels into
 * PhotoMeasures and Judge turns those into a verdict, so the tests over the folder call the two in
 * turn and can print the numbers behind a wrong verdict. The expected verdict of a set photo comes
 * from its file name alone, so renaming a file changes what is asked of it.
 */
#include "app/editing/PhotoQuality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/device/SyntheticCamera.h"
#include "engine/gfx/Jpeg.h"
#include "tests/support/BaselineForms.h"

using engine::Texture;
using engine::TexturePtr;

namespace {

// Made by make_quality_set.py in that folder; each name starts with its label.
const std::filesystem::path SET = QV_QUALITY_SET;

// The order here is the order of rows and columns in the printed table. LabelOf searches this list
// too, so a verdict left out of it can never be read from a file name.
const std::array<PhotoVerdict, 5> LABELS = { PhotoVerdict::OK, PhotoVerdict::BLURRED, PhotoVerdict::DARK,
    PhotoVerdict::BRIGHT, PhotoVerdict::UNIFORM };

// File names say "sharp" where the verdict is OK; the other labels are spelt as PhotoVerdictName
// gives them, so a change to those names stops the files from matching.
const char* LabelName(PhotoVerdict v) { return v == PhotoVerdict::OK ? "sharp" : PhotoVerdictName(v); }

PhotoVerdict LabelOf(const std::string& name)
{
    // "sharp-camera" gives "sharp". Without a dash, find returns npos and the whole name is
    // compared.
    std::string word = name.substr(0, name.find('-'));
    for (PhotoVerdict v : LABELS)
        if (word == LabelName(v))
            return v;
    // Throwing ends the test at once, so a stray photo in the folder cannot pass uncounted.
    throw std::runtime_error("no label in " + name);
}

TexturePtr Load(const std::filesystem::path& path)
{
    // A file that cannot be opened is not reported here: it gives an empty vector, and the decoder
    // is handed no bytes.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return engine::DecodeJpeg(bytes);
}

TexturePtr LoadSet(const char* name) { return Load(SET / (std::string(name) + ".jpg")); }

// A width x height photo whose blocks of factor x factor pixels each take
// one pixel of small (its pixels repeated, mirrored past its edges); the
// pixels beyond the last whole block are drawn in a colour of their own.
TexturePtr Enlarged(const Texture& small, int width, int height, int factor)
{
    auto big = std::make_shared<Texture>(width, height);
    auto out = big->Data();
    auto in = small.Data();
    // The edge pixel is used twice where the direction turns, so the repeats join without a jump:
    // with n = 3, indices 0 to 6 give 0, 1, 2, 2, 1, 0, 0.
    auto mirror = [](int i, int n) {
        i %= 2 * n;
        return i < n ? i : 2 * n - 1 - i;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            // Whole-number division finds the end of the last full block. At width 4039 and factor
            // 8 that is 504 * 8 = 4032, so columns 4032 to 4038 get the odd colour. If Measure
            // read them, its result would move away from that of the plain blocks.
            if (x >= width / factor * factor || y >= height / factor * factor) {
                p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
                continue;
            }
            int sx = mirror(x / factor, small.Width()), sy = mirror(y / factor, small.Height());
            std::copy_n(in.data() + (std::size_t(sy) * std::size_t(small.Width()) + std::size_t(sx)) * 4, 4, p);
        }
    return big;
}

// The same blocks at one pixel each.
TexturePtr Tiled(const Texture& small, int width, int height) { return Enlarged(small, width, height, 1); }

}

TEST(PhotoQuality, ClassesTheLabelledSetRight)
{
    // Outer key is the label, inner key the verdict given. Reading an absent cell through
    // operator[] creates it as 0, so the table prints complete.
    std::map<PhotoVerdict, std::map<PhotoVerdict, int>> confusion;
    // Mistakes are collected rather than asserted one by one, so a single run lists every
    // misjudged photo with its measures.
    std::vector<std::string> wrong;
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SET)) {
        if (entry.path().extension() != ".jpg")
            continue;
        std::string name = entry.path().filename().string();
        PhotoVerdict label = LabelOf(name);
        PhotoMeasures m = PhotoQuality::Measure(*Load(entry.path()));
        PhotoVerdict got = PhotoQuality::Judge(m);
        ++confusion[label][got];
        ++photos;
        if (got != label)
            wrong.push_back(name + " is " + PhotoVerdictName(got) + " (sharpness " + std::to_string(m.sharpness)
                + ", isotropy " + std::to_string(m.isotropy) + ", high " + std::to_string(m.high) + ")");
    }
    // Without this a nearly empty folder would leave no wrong verdicts to report. At least 61
    // photos are required.
    ASSERT_GT(photos, 60) << "the set is missing; run make_quality_set.py in " << SET;

    std::ostringstream table;
    table << "labelled \\ classed";
    for (PhotoVerdict v : LABELS)
        table << "\t" << LabelName(v);
    table << "\n";
    for (PhotoVerdict label : LABELS) {
        table << LabelName(label);
        for (PhotoVerdict v : LABELS)
            table << "\t" << confusion[label][v];
        table << "\n";
    }
    std::cout << table.str();
    // The diagonal holds the photos judged as labelled, so each label needs five correct ones, not
    // merely five files.
    for (PhotoVerdict label : LABELS)
        EXPECT_GE(confusion[label][label], 5) << "too few " << LabelName(label) << " photos in the set";
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong) << "\n" << table.str();
}

// A camera's photo is looked at in blocks: one that holds a set photo's
// pixels as blocks of one colour each measures as that photo does, whatever
// rows of a block are read, whatever lies past the last whole block, and
// with or without the wider vector forms.
TEST(PhotoQuality, ALargePhotoMeasuresAsItsReduction)
{
    struct Case {
        const char* photo;
        int width, height;
        int factor;
    };
    const Case cases[] = {
        { "sharp-camera", 4032, 3024, 8 },
        { "blurred-coffee-motion", 4032, 3024, 8 },
        { "sharp-coins", 3024, 4032, 8 },
        { "dark-chelsea", 4039, 3031, 8 },
        { "sharp-grass", 1280, 960, 2 },
        { "sharp-page", 1920, 1080, 3 },
    };
    for (bool baseline : { false, true })
    for (const Case& c : cases) {
        // Declared inside the loop body, so it lasts until the case ends and covers both Measure
        // calls below.
        qvtest::BaselineForms forms(baseline);
        SCOPED_TRACE(std::string(c.photo) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height)
            + (baseline ? ", baseline forms" : ""));
        // The enlarged photo is built with this factor. If Measure reduced by another one, its
        // blocks would straddle the drawn ones and the comparison would mean nothing, hence the
        // assert.
        ASSERT_EQ(PhotoQuality::ReductionFactor(c.width, c.height), c.factor);
        TexturePtr small = LoadSet(c.photo);
        // The reference has one pixel per block: 4032 x 3024 at factor 8 gives 504 x 378, and so
        // does 4039 x 3031, whose remainders the division drops.
        TexturePtr blocks = Tiled(*small, c.width / c.factor, c.height / c.factor);
        PhotoMeasures want = PhotoQuality::Measure(*blocks);
        PhotoMeasures got = PhotoQuality::Measure(*Enlarged(*small, c.width, c.height, c.factor));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_NEAR(got.sharpness, want.sharpness, 1e-4);
        EXPECT_NEAR(got.isotropy, want.isotropy, 1e-4);
        EXPECT_NEAR(got.mean, want.mean, 1e-4);
        EXPECT_NEAR(got.high, want.high, 1e-6);
        EXPECT_NEAR(got.low, want.low, 1e-6);
        EXPECT_NEAR(got.highlights, want.highlights, 1e-6);
        EXPECT_EQ(got.detailTiles, want.detailTiles);
        // Agreement with the reference is not enough: the enlarged photo must also still earn the
        // verdict in its name.
        EXPECT_EQ(PhotoQuality::Judge(got), LabelOf(c.photo));
    }
}

// The test camera's photos get no favours: its sharp pattern passes on every
// mode it offers and at 12 megapixels, its soft one is blurred.
TEST(PhotoQuality, TheTestCamerasPhotosAreCheckedLikeAnyOther)
{
    using engine::TestPatternFocus;
    for (auto [w, h] : { std::pair { 640, 480 }, { 1280, 720 }, { 720, 1280 }, { 1920, 1080 }, { 4032, 3024 } })
        for (auto focus : { TestPatternFocus::Sharp, TestPatternFocus::Soft }) {
            Texture frame(w, h);
            auto d = frame.Data();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    auto p = engine::SyntheticCameraStream::PatternPixel(x, y, 7, focus);
                    // Four bytes per pixel, rows stored one after another without padding.
                    std::copy(p.begin(), p.end(), d.begin() + (std::ptrdiff_t(y) * w + x) * 4);
                }
            EXPECT_EQ(PhotoQuality::Check(frame), focus == TestPatternFocus::Sharp ? PhotoVerdict::OK : PhotoVerdict::BLURRED)
                << w << "x" << h << " " << engine::TestPatternFocusName(focus);
        }
}

TEST(PhotoQuality, TheFirstOfUniformDarkBrightBlurredIsNamed)
{
    // Each case starts from these passing values and changes only some fields, so the verdict can
    // be traced to those fields.
    PhotoMeasures fair;
    fair.mean = 0.45f, fair.low = 0.05f, fair.high = 0.9f, fair.shadows = 0.01f, fair.highlights = 0.0f;
    fair.sharpness = 1.5f, fair.isotropy = 0.85f;
    // Works on a copy, so no case carries its changes into the next.
    auto with = [&](auto change) {
        PhotoMeasures m = fair;
        change(m);
        return m;
    };
    struct Case {
        const char* what;
        PhotoMeasures m;
        PhotoVerdict want;
    };
    // Several cases meet more than one fault to pin the order. The white sheet has highlights of
    // 1.0 but a range of only 0.03, so it is UNIFORM, not BRIGHT; "dark and soft" has the
    // sharpness of a blurred photo but must be DARK. "Washed out" has no highlights, so its mean
    // of 0.9 alone must make it BRIGHT.
    const Case cases[] = {
        { "fair", fair, PhotoVerdict::OK },
        { "covered lens: flat, black, no detail",
            with([](PhotoMeasures& m) { m.low = 0.0f, m.high = 0.02f, m.mean = 0.01f, m.shadows = 1.0f, m.sharpness = 0, m.isotropy = 0; }),
            PhotoVerdict::UNIFORM },
        { "white sheet: flat and clipped", with([](PhotoMeasures& m) { m.low = 0.97f, m.high = 1.0f, m.highlights = 1.0f, m.mean = 0.99f; }),
            PhotoVerdict::UNIFORM },
        { "dark and soft", with([](PhotoMeasures& m) { m.high = 0.3f, m.sharpness = 0.3f; }), PhotoVerdict::DARK },
        { "lost in shadows", with([](PhotoMeasures& m) { m.shadows = 0.6f; }), PhotoVerdict::DARK },
        { "burnt out and soft", with([](PhotoMeasures& m) { m.highlights = 0.3f, m.sharpness = 0.3f; }), PhotoVerdict::BRIGHT },
        { "washed out", with([](PhotoMeasures& m) { m.mean = 0.9f, m.low = 0.7f, m.high = 0.99f; }), PhotoVerdict::BRIGHT },
        { "soft", with([](PhotoMeasures& m) { m.sharpness = 0.5f; }), PhotoVerdict::BLURRED },
        { "streaked by motion", with([](PhotoMeasures& m) { m.isotropy = 0.4f; }), PhotoVerdict::BLURRED },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoQuality::Judge(c.m), c.want) << c.what;
}

TEST(PhotoQuality, TinyAndMismatchedPhotos)
{
    // Too small to have tiles: exposure still counts, and nothing breaks.
    for (auto [w, h] : { std::pair { 1, 1 }, { 3, 2 }, { 2, 9 }, { 1, 4000 } }) {
        // One grey everywhere has no range at all, so the verdict is UNIFORM, while the mean must
        // still come out as 128 / 255, about 0.502.
        Texture grey(w, h);
        auto d = grey.Data();
        std::fill(d.begin(), d.end(), std::uint8_t(128));
        PhotoMeasures m = PhotoQuality::Measure(grey);
        EXPECT_EQ(PhotoQuality::Judge(m), PhotoVerdict::UNIFORM) << w << "x" << h;
        EXPECT_NEAR(m.mean, 128.0f / 255.0f, 1e-3) << w << "x" << h;
    }
    // 48 bytes are three per pixel for a 4 x 4 photo, where four per pixel would need 64.
    std::vector<std::uint8_t> bytes(4 * 4 * 3);
    EXPECT_THROW((void)PhotoQuality::Measure(bytes, 4, 4), std::invalid_argument);
    // A zero dimension must be refused as well, not measured as an empty photo.
    EXPECT_THROW((void)PhotoQuality::Measure(bytes, 0, 12), std::invalid_argument);
}
