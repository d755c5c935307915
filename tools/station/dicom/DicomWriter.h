#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace station::dicom {

// One received photo: its kind and its JPEG bytes as stored.
struct DicomPhoto {
    std::string kind;
    std::span<const std::uint8_t> jpeg;
    bool testCamera { false }; // from the application's test camera, not of a patient
};

// One encoded VL Photographic Image: the meta header and data set up to the
// pixel data (head), the JPEG as received (frame, not copied), and the end
// of the encapsulated pixel data (tail). The file is the three in a row.
struct DicomObject {
    std::string kind;
    std::string fileName; // "<KIND>.dcm"
    std::string sopInstanceUid;
    std::vector<std::uint8_t> head;
    std::span<const std::uint8_t> frame;
    std::vector<std::uint8_t> tail;

    std::size_t Size() const { return head.size() + frame.size() + tail.size(); }
};

// The paired tablet that sent a set: the objects name it as the acquiring
// device. None for a plaintext set from a sender nobody paired.
struct AcquiringDevice {
    std::string label; // as the tablet names itself (any bytes)
    std::string key; // its key's fingerprint, hex
};

struct DicomSet {
    std::string studyUid;
    std::string seriesUid;
    std::vector<DicomObject> objects; // in kind order
    // "<KIND>: why" for each photo that cannot be labelled JPEG Baseline.
    std::vector<std::string> skipped;
};

// Writes each set of photos as one study with one series of VL Photographic
// Images (JPEG Baseline, the received JPEG encapsulated byte for byte).
class DicomWriter {
public:
    // uidRoot: checked by UidRoot::Problem beforehand.
    explicit DicomWriter(std::string uidRoot);

    // Why no object can be encoded here (DCMTK's data dictionary missing),
    // empty when they can.
    static std::string Unusable();

    // std::runtime_error when DCMTK cannot encode (its dictionary missing).
    DicomSet Encode(std::string_view name, std::span<const DicomPhoto> photos,
        std::chrono::system_clock::time_point when, const std::optional<AcquiringDevice>& device = std::nullopt) const;

    // Writes the object as a new file in the folder (never over one), synced;
    // std::runtime_error with nothing left on failure.
    static void Write(int folderFd, const DicomObject& object);

    // Encodes the set and writes its objects into the (temporary) set
    // folder, with a "forward.json" waiting for every instance under that
    // sequence number when the set is to be forwarded. The objects come
    // back without their bytes.
    DicomSet Store(int folderFd, std::string_view name, std::span<const DicomPhoto> photos,
        std::chrono::system_clock::time_point when, std::optional<std::uint64_t> forwardSequence,
        const std::optional<AcquiringDevice>& device = std::nullopt) const;
    // The name as Patient's Name: valid UTF-8, "^", "=", "\" and control
    // characters as spaces, cut to 64 bytes on a code point boundary.
    static std::string PatientName(std::string_view received);
    // The tablet's label as Station Name (an SH): valid UTF-8, "\" and
    // control characters as spaces, no spaces around, cut to 16 bytes on a
    // code point boundary.
    static std::string StationName(std::string_view label);
    // "QV-" and the first 12 hex digits of the SHA-256 of the received bytes.
    static std::string PatientId(std::string_view received);

    struct Region {
        const char* code;
        const char* meaning;
    };
    // The SNOMED CT anatomic region of each kind; {nullptr, nullptr} for others.
    static Region RegionOf(std::string_view kind);
    static constexpr const char* ISSUER = "QUORVANTELIS";
    // The issuer of the Patient ID of test camera photos: no patient's record.
    static constexpr const char* TEST_CAMERA_ISSUER = "QUORVANTELIS-TEST-CAMERA";
    // Added to the Image Comments of test camera photos.
    static constexpr const char* TEST_CAMERA_NOTE = "test camera photo, not of a patient";
    // Added to the Image Comments of a set no paired tablet sent.
    static constexpr const char* UNPAIRED_NOTE = "sent unencrypted by an unpaired sender, its identity not checked";
    static constexpr const char* DESCRIPTION = "Clinical photographs";

private:
    std::string uidRoot_;
};

}
