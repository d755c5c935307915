/*
 * Builds one synthetic picture, codes it with the application's encoder and checks byte for byte
 * what other decoders make of it. The C++ side writes the expected samples and a small Python
 * script into a temporary folder; the script prints the picture's size, then "same" or "differs",
 * and each test compares that text. One test reads a DICOM object written straight to disk, the
 * other sends the photo through the forwarder to a running Orthanc and fetches its preview.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/slots/View.h"
#include "engine/gfx/Jpeg.h"
#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/TempDir.h"
#include "base/JpegComment.h"
#include "tools/station/JpegCheck.h"
#include "tools/station/dicom/DicomWriter.h"
#include "tools/station/dicom/ExifTime.h"
#include "tools/station/dicom/Forwarder.h"
#include "tools/station/dicom/UidRoot.h"

// A photo as the application codes it (in strips with a restart marker
// after every MCU row, the capture time, the test camera's comment), read by
// every decoder on its road: the station's check, pydicom from the DICOM
// object, Orthanc's preview. Each must give the pixels TurboJPEG gives.

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Several strip jobs and a last MCU row cut short.
constexpr int W = 203, H = 157;

std::vector<std::uint8_t> ApplicationsPhoto()
{
    auto t = std::make_shared<engine::Texture>(W, H);
    auto d = t->Data();
    std::uint32_t seed = 3;
    // A checkerboard of 7 by 5 pixels gives hard edges, and two ramps with a little noise give
    // smooth areas. The noise adds at most 7 and 15, so the ramps peak at 202 + 7 = 209 and 156 +
    // 15 = 171 and never wrap in a byte. The fixed seed makes every call return the same picture.
    for (std::size_t i = 0; i < d.size(); i += 4) {
        std::size_t x = (i / 4) % W, y = (i / 4) / W;
        seed = seed * 1664525u + 1013904223u;
        d[i] = std::uint8_t((x / 7 + y / 5) % 2 ? 230 : 20);
        d[i + 1] = std::uint8_t(x + (seed >> 29));
        d[i + 2] = std::uint8_t(y + (seed >> 28));
        d[i + 3] = 255;
    }
    return engine::EncodeJpeg(*t, View::PHOTO_QUALITY,
        { engine::JpegCaptureTime { 2027, 1, 2, 9, 30, 0, 60 }, View::testCameraComment });
}

// Python: the decoded picture of the file named first equals the RGB bytes
// of the file named second; the script prints what differs otherwise.
constexpr const char* COMPARE = R"(import sys
from PIL import Image
def same(got, want):
    if got == want:
        print("same")
    else:
        worst = max(abs(a - b) for a, b in zip(got, want)) if len(got) == len(want) else -1
        print("differs", len(got), len(want), worst)
)";

std::string Python(qvtest::TempDir& dir, const std::string& body, const std::vector<std::string>& args)
{
    // COMPARE comes first, so a body can use sys, Image and same() without importing them. args[0]
    // is sys.argv[1] in the script.
    dir.Write("check.py", std::string(COMPARE) + body);
    std::string command = "/usr/bin/python3 '" + (dir / "check.py").string() + "'";
    for (auto& a : args)
        command += " '" + a + "'";
    int status = -1;
    auto out = qvtest::RunCommand(command, &status);
    // A failing script yields a text no test expects, so the comparison fails and shows the
    // script's output.
    return status == 0 ? out : "failed: " + out;
}

std::string Expected(qvtest::TempDir& dir, const std::vector<std::uint8_t>& jpeg)
{
    int w = 0, h = 0;
    auto rgb = qvtest::DecodeRgb(jpeg, w, h);
    return dir.Write("expected.rgb", std::string(rgb.begin(), rgb.end())).string();
}

// The decoded YCbCr samples before colour conversion, interleaved: what
// pydicom gives for a YBR photo.
std::string ExpectedYbr(qvtest::TempDir& dir, const std::vector<std::uint8_t>& jpeg)
{
    tjhandle h = tjInitDecompress();
    std::vector<std::uint8_t> planes(std::size_t(W) * H * 3);
    // The buffer holds three full-size planes, so this counts on a photo without chroma
    // subsampling. Padding 1 keeps rows at exactly 203 bytes; padding 4 would make them 204 and
    // shift every row after the first.
    int rc = tjDecompressToYUV2(h, jpeg.data(), jpeg.size(), planes.data(), W, 1, H, 0);
    tjDestroy(h);
    EXPECT_EQ(rc, 0);
    std::string ybr(planes.size(), '\0');
    // A plane has n = 203 * 157 = 31871 samples, so pixel 0 gathers planes[0], planes[31871] and
    // planes[63742] into bytes 0, 1 and 2.
    const std::size_t n = std::size_t(W) * H;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            ybr[i * 3 + c] = char(planes[c * n + i]);
    return dir.Write("expected.ybr", ybr).string();
}

TEST(PhotoRoadTest, TheStationsCheckAndPydicomReadTheApplicationsPhoto)
{
    // Importing both modules prints nothing when they are there, so any output counts as missing:
    // a failure in CI, a skip elsewhere.
    if (qvtest::RunCommand("/usr/bin/python3 -c 'import pydicom, PIL'") != "") {
        ASSERT_FALSE(qvtest::InCi()) << "pydicom or Pillow is missing; scripts/setup.sh installs python3-pydicom";
        GTEST_SKIP() << "pydicom or Pillow is not installed";
    }
    auto jpeg = ApplicationsPhoto();
    std::string why;
    EXPECT_TRUE(station::JpegDecodes(jpeg, why)) << why;
    EXPECT_TRUE(base::HasTestCameraComment(jpeg));
    auto taken = station::dicom::CaptureTime::Read(jpeg);
    ASSERT_TRUE(taken) << "the station reads the capture time the application wrote";
    EXPECT_EQ((std::array { taken->year, taken->month, taken->day, taken->hour, taken->minute, taken->second }),
        (std::array { 2027, 1, 2, 9, 30, 0 }));
    EXPECT_EQ(taken->offsetMinutes, 60);

    qvtest::TempDir dir;
    std::vector<station::dicom::DicomPhoto> photos { { "VISAGE", jpeg } };
    auto set = station::dicom::DicomWriter(station::dicom::UidRoot::Random()).Encode("Road", photos, std::chrono::system_clock::now());
    ASSERT_EQ(set.objects.size(), 1u) << (set.skipped.empty() ? "" : set.skipped[0]);
    // Write takes an open directory, not a path; the script then finds the object in dir by its
    // fileName.
    int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    station::dicom::DicomWriter::Write(fd, set.objects[0]);
    ::close(fd);

    auto out = Python(dir, R"(import pydicom
ds = pydicom.dcmread(sys.argv[1])
pixels = ds.pixel_array
print(pixels.shape)
same(pixels.tobytes(), open(sys.argv[2], "rb").read())
)",
        { (dir / set.objects[0].fileName).string(), ExpectedYbr(dir, jpeg) });
    // pydicom's shape puts rows first, so this is "(157, 203, 3)"; Pillow's size in the other test
    // puts the width first.
    EXPECT_EQ(out, "(" + std::to_string(H) + ", " + std::to_string(W) + ", 3)\nsame\n");
}

TEST(PhotoRoadTest, OrthancsPreviewShowsTheApplicationsPhoto)
{
    QV_WITH_ORTHANC();
    qvtest::TempDir dir;
    fs::create_directory(dir / "out");
    qvtest::OrthancServer pacs(dir / "orthanc");
    pacs.Start();
    auto jpeg = ApplicationsPhoto();
    // The folder's stamp is the capture time in UTC: 09:30 at an offset of 60 minutes is 08:30.
    qvtest::MakeSetFolder(dir / "out", "20270102T083000Z-Road", "Road", { jpeg }, "1.2.826.0.1.3680043.10.999");
    qvtest::Lines log;
    station::dicom::ForwardOptions options;
    options.target = { pacs.Aet(), "127.0.0.1", pacs.DicomPort() };
    options.firstBackoff = 100ms;
    options.associationTimeout = 5s;
    options.storeTimeout = 5s;
    {
        // The sink belongs to log, so log is declared first and outlives the forwarder. Orthanc is
        // queried only after the forwarder has counted the set as forwarded and is gone.
        station::dicom::Forwarder f(dir / "out", options, log.Sink());
        ASSERT_TRUE(qvtest::WaitUntil([&] { return f.ForwardedCount() == 1; })) << log.Text() << pacs.Log();
    }
    auto instances = qvtest::ParseJson(pacs.Get("/instances"));
    ASSERT_EQ(instances.array.size(), 1u);
    auto preview = pacs.Get("/instances/" + instances.array[0].string + "/preview");
    auto png = dir.Write("preview.png", preview).string();
    // Converting to RGB leaves three bytes a pixel whatever mode the PNG has, as in the expected
    // file.
    auto out = Python(dir, R"(image = Image.open(sys.argv[1]).convert("RGB")
print(image.size)
same(image.tobytes(), open(sys.argv[2], "rb").read())
)",
        { png, Expected(dir, jpeg) });
    EXPECT_EQ(out, "(" + std::to_string(W) + ", " + std::to_string(H) + ")\nsame\n");
}

}
