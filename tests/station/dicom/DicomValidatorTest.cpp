/*
 * Checks the written DICOM files with two independent readers, the dciodvfy validator and pydicom.
 * WriteSet encodes four generated photos with DicomWriter and writes the objects to a temporary
 * folder; each test then runs its tool on those files and judges the text it prints. A tool that
 * is not installed skips its test on a developer's machine but fails it in CI, so the checks
 * cannot drop out there unnoticed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/station/dicom/DicomFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/station/dicom/DicomWriter.h"
#include "tools/station/dicom/UidRoot.h"

namespace fs = std::filesystem;
using station::dicom::DicomPhoto;
using station::dicom::DicomWriter;

namespace {

// True only when CI is exactly "true"; an unset variable or a value such as "1" counts as a local
// run.
bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Writes a whole set (three colour samplings and a grey photo, an odd
// length among them) under a fresh 2.25 root and a name that needs UTF-8,
// from a paired tablet whose label needs it too, or from the test camera of
// a sender nobody paired.
std::vector<fs::path> WriteSet(const fs::path& folder, std::vector<std::vector<std::uint8_t>>& jpegs,
    bool paired = true)
{
    jpegs = { qvtest::WithExif(qvtest::MakeJpeg(64, 48, TJSAMP_420, 0, 1), "2026:12:24 15:30:05", "+01:00"), qvtest::MakeJpeg(48, 64, TJSAMP_444, 0, 2),
        qvtest::MakeJpeg(33, 21, TJSAMP_422, 0, 3), qvtest::MakeJpeg(20, 20, TJSAMP_GRAY, 0, 4) };
    // The third field marks a photo of the test camera, so an unpaired set is a test set here as
    // well and both notes get validated together.
    std::vector<DicomPhoto> photos { { "VISAGE", jpegs[0], !paired }, { "GROSPLAN", jpegs[1], !paired },
        { "ECARTEUR", jpegs[2], !paired }, { "ECARTEUR2", jpegs[3], !paired } };
    std::optional<station::dicom::AcquiringDevice> device;
    // The label holds a backslash, which separates values in DICOM, and letters outside ASCII.
    // Written as it is, it would read as two values.
    if (paired)
        device = station::dicom::AcquiringDevice { "Zoë\\Tablette–2",
            "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08" };
    auto set = DicomWriter(station::dicom::UidRoot::Random())
                   .Encode("Zoë Dupont^Jean-Étienne", photos, std::chrono::system_clock::now(), device);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<fs::path> files;
    // The photos were given in kind order and the objects come out in that order, so files[i]
    // belongs to jpegs[i]. The pydicom test pairs them by index.
    for (auto& o : set.objects) {
        DicomWriter::Write(fd, o);
        files.push_back(folder / o.fileName);
    }
    ::close(fd);
    return files;
}

TEST(DicomValidatorTest, DciodvfyFindsNoError)
{
    if (!fs::exists("/usr/bin/dciodvfy")) {
        ASSERT_FALSE(InCi()) << "dciodvfy (dicom3tools) is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "dciodvfy (dicom3tools) is not installed";
    }
    // Both variants are needed: the paired one has a station name and a serial number, the other
    // has neither but carries the extra comments.
    for (bool paired : { true, false }) {
        SCOPED_TRACE(paired ? "paired tablet" : "unpaired test camera");
        qvtest::TempDir dir;
        std::vector<std::vector<std::uint8_t>> jpegs;
        auto files = WriteSet(dir.Path(), jpegs, paired);
        ASSERT_EQ(files.size(), 4u);
        for (auto& f : files) {
            auto out = qvtest::RunCommand("/usr/bin/dciodvfy '" + f.string() + "'");
            std::istringstream lines(out);
            std::string line;
            // Without this, a run that printed nothing useful would pass for want of error lines.
            // The validator must name the object type at least once per file.
            bool sawIod = false;
            while (std::getline(lines, line)) {
                EXPECT_FALSE(line.starts_with("Error")) << f.filename() << ": " << line << "\n" << out;
                // What a PACS files by: no warning may be about these.
                if (line.starts_with("Warning")) {
                    for (auto name : { "StudyID", "SeriesNumber", "LossyImageCompression", "AcquisitionDateTime", "Content",
                             "StationName", "DeviceSerialNumber", "ImageComments" })
                        EXPECT_EQ(line.find(name), std::string::npos) << f.filename() << ": " << line;
                }
                sawIod = sawIod || line.find("VLPhotographicImage") != std::string::npos;
            }
            EXPECT_TRUE(sawIod) << "dciodvfy did not recognise the object:\n" << out;
        }
    }
}

TEST(DicomValidatorTest, PydicomReadsEachFile)
{
    // Any output at all counts as pydicom being missing; a working import prints nothing.
    if (qvtest::RunCommand("/usr/bin/python3 -c 'import pydicom'") != "") {
        ASSERT_FALSE(InCi()) << "pydicom (python3-pydicom) is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "pydicom is not installed";
    }
    qvtest::TempDir dir;
    std::vector<std::vector<std::uint8_t>> jpegs;
    auto files = WriteSet(dir.Path(), jpegs);
    // Prints, per file: name, transfer syntax, patient, and the frame's length and whether it is the JPEG.
    dir.Write("check.py", R"(import sys, pydicom
from pydicom.encaps import generate_pixel_data_frame
for path, jpeg in zip(sys.argv[1::2], sys.argv[2::2]):
    ds = pydicom.dcmread(path)
    frame = next(generate_pixel_data_frame(ds.PixelData))
    want = open(jpeg, 'rb').read()
    same = frame == want or frame == want + b'\0'
    print(ds.file_meta.TransferSyntaxUID, ds.SOPClassUID, str(ds.PatientName), ds.PatientID, ds.InstanceNumber, same)
)");
    // The script takes its arguments in pairs, a DICOM file and then its JPEG, and prints one line
    // for each pair. The order of the pairs is the order of the expected lines.
    std::string command = "/usr/bin/python3 '" + (dir / "check.py").string() + "'";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto jpegPath = dir.Write("jpeg" + std::to_string(i), std::string(jpegs[i].begin(), jpegs[i].end()));
        command += " '" + files[i].string() + "' '" + jpegPath.string() + "'";
    }
    // Starts as a failure, so a status that was never filled in cannot pass for success.
    int status = -1;
    auto out = qvtest::RunCommand(command, &status);
    ASSERT_EQ(status, 0) << out;
    // The ID comes from the name as received, caret included, while the name expected below has a
    // space in the caret's place.
    std::string id = DicomWriter::PatientId("Zoë Dupont^Jean-Étienne");
    std::string expected;
    // One line per file: JPEG Baseline transfer syntax, VL Photographic Image Storage, name, ID,
    // instance number, and True when the frame equals the JPEG, give or take one zero byte at the
    // end.
    for (int n = 1; n <= 4; ++n)
        expected += "1.2.840.10008.1.2.4.50 1.2.840.10008.5.1.4.1.1.77.1.4 Zoë Dupont Jean-Étienne " + id + " "
            + std::to_string(n) + " True\n";
    EXPECT_EQ(out, expected);
}

}
