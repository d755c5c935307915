#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/slots/TypeView.h"
#include "base/JpegComment.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/Texture.h"

// One photo: its texture, its kind and its JPEG bytes at quality 100.
//
// The bytes are encoded from each texture given, at that moment; later
// changes to that texture's pixels are not seen (callers hand over a new
// texture instead). The bytes are a patient's photo: they are overwritten
// with zeros before they are let go (Dispose, destruction, replacement),
// also in the hands of a reader that still holds them.
class View {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Every photo is encoded at this JPEG quality, wherever it is encoded.
    static constexpr int PHOTO_QUALITY = 100;

    View() = default;
    View(engine::TexturePtr texture, ::TypeView typeView);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    View(View&& other) noexcept;
    View& operator=(View&& other) noexcept;

    const engine::TexturePtr& Texture() const { return texture; }
    // Encodes the bytes again for a texture; none keeps the previous bytes.
    void SetTexture(engine::TexturePtr texture);
    ::TypeView TypeView() const { return typeView; }
    void SetTypeView(::TypeView type) { typeView = type; }
    // Photos of a test camera carry testCameraComment as a JPEG comment,
    // from the next texture given on.
    static constexpr const char* testCameraComment = base::TEST_CAMERA_COMMENT.data();
    bool FromTestCamera() const { return fromTestCamera; }
    void SetFromTestCamera(bool v) { fromTestCamera = v; }
    // When the photo was taken, recorded in its JPEG (EXIF) from the next
    // texture given on; edits keep it.
    const std::optional<engine::JpegCaptureTime>& CaptureTime() const { return captureTime; }
    void SetCaptureTime(std::optional<engine::JpegCaptureTime> t) { captureTime = t; }
    // None until a texture was given (never an empty array).
    std::shared_ptr<const Bytes> DataImage() const { return dataImage; }

    // Drops the texture reference (the texture itself lives on where it is
    // shared) and zeroes then drops the bytes. The kind stays.
    void Dispose();

    // The JPEG with a comment segment holding text; the input is wiped.
    static std::shared_ptr<Bytes> WithComment(Bytes& jpeg, std::string_view text);

    // Overwrites the bytes with zeros in a way the compiler keeps.
    static void Wipe(Bytes& bytes);

private:
    void WipeData();

    engine::TexturePtr texture;
    ::TypeView typeView { ::TypeView::VISAGE };
    std::shared_ptr<Bytes> dataImage;
    bool fromTestCamera { false };
    std::optional<engine::JpegCaptureTime> captureTime;
};
