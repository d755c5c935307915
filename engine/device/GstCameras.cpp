/*
 * Lists cameras through GStreamer and runs each opened one as a pipeline that delivers packed RGBA
 * frames, rows bottom-up. Devices() fills listed_, where Create looks a device up by name, makes
 * its source element and gives it to a new GstCameraStream. Samples arrive on a GStreamer thread,
 * which copies them into a buffer shared under a mutex; the frame loop takes the newest in
 * PollFrame. Errors and the end of the stream are noticed there too, by polling the bus, and stop
 * the stream for good.
 */
#include "engine/device/GstCameras.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr const char* testPatternName = "GStreamer test pattern";
constexpr const char* descriptionName = "GStreamer source";

template<class T>
struct GstUnref {
    void operator()(T* p) const
    {
        if (p)
            gst_object_unref(p);
    }
};

// Reduces a caps frame rate to one whole number: a fraction is divided and rounded down, so
// 30000/1001 gives 29; a range counts as its upper end and a list as its highest entry. Zero
// stands for a missing value, another type or a zero denominator.
int MaxFrameRate(const GValue* v)
{
    if (!v)
        return 0;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        int d = gst_value_get_fraction_denominator(v);
        return d ? gst_value_get_fraction_numerator(v) / d : 0;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v))
        return MaxFrameRate(gst_value_get_fraction_range_max(v));
    if (GST_VALUE_HOLDS_LIST(v)) {
        int best = 0;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            best = std::max(best, MaxFrameRate(gst_value_list_get_value(v, i)));
        return best;
    }
    return 0;
}

// The fixed modes of one media type ("video/x-raw", "image/jpeg").
std::vector<CameraMode> ModesOf(GstCaps* caps, const char* media)
{
    std::vector<CameraMode> modes;
    if (!caps)
        return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, media))
            continue;
        int w = 0, h = 0;
        if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h))
            continue; // ranges: nothing fixed to offer
        CameraMode m { w, h, MaxFrameRate(gst_structure_get_value(s, "framerate")) };
        if (std::find(modes.begin(), modes.end(), m) == modes.end())
            modes.push_back(m);
    }
    return modes;
}

// One camera's pipeline and its hand-over between threads: scratch_ belongs to the streaming
// thread, while latest_, its size and latestSeq_ cross to the frame loop under mutex_.
class GstCameraStream final : public CameraStream {
public:
    GstCameraStream(const CameraDevice& device, GstElement* source, bool decodeJpeg, bool testPattern, int width,
        int height, int frameRate)
        : CameraStream(device.name, width, height, frameRate)
        , testPattern_(testPattern)
    {
        // Ask for the listed mode nearest to the request so the device runs
        // natively; scale only when the device lists nothing usable.
        int i = ChooseCameraMode(device.modes, width, height, frameRate);
        // With no listed modes the request itself is used, and one without a full size becomes
        // 640x480: 0x0 and 1920x0 both end there.
        CameraMode mode = i >= 0 ? device.modes[std::size_t(i)] : CameraMode { width, height, frameRate };
        if (mode.width <= 0 || mode.height <= 0)
            mode = { 640, 480, frameRate };

        pipeline_ = gst_pipeline_new(nullptr);
        // Cameras that only send JPEG frames need decoding before conversion.
        GstElement* decode = decodeJpeg ? gst_element_factory_make("jpegdec", nullptr) : gst_element_factory_make("identity", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* scale = gst_element_factory_make("videoscale", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        if (!pipeline_ || !source || !decode || !convert || !scale || !filter || !sink_) {
            // A constructor that throws gets no destructor call, so all is released here. The
            // elements are not in the pipeline yet and hold floating references; ref_sink makes
            // each a real one for unref to drop.
            for (GstElement* e : { source, decode, convert, scale, filter, sink_ })
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            if (pipeline_)
                gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            throw std::runtime_error("Camera pipeline for '" + device.name
                + "' could not be made (GStreamer plugins base and good are needed)");
        }
        // Fixes format and size, which lets OnSample count on four bytes a pixel. The frame rate
        // is not fixed here; it only helped to choose the mode.
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT,
            mode.width, "height", G_TYPE_INT, mode.height, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Keeps one sample and drops older ones, so a slow reader gets the latest picture without
        // a growing queue. Without sync, samples are handed over on arrival instead of waiting for
        // their timestamp.
        g_object_set(sink_, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline_), source, decode, convert, scale, filter, sink_, nullptr);
        if (!gst_element_link_many(source, decode, convert, scale, filter, sink_, nullptr)) {
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            throw std::runtime_error("Camera pipeline for '" + device.name + "' could not be linked");
        }
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = &GstCameraStream::OnSample;
        // The sink copies the callback table but keeps the plain pointer to this object, so the
        // pipeline must be stopped before the object goes.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, this, nullptr);
    }

    ~GstCameraStream() override
    {
        if (pipeline_) {
            // Joins the streaming threads, so no callback outlives us.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }

    bool IsTestPattern() const override { return testPattern_; }

    void Play() override
    {
        if (IsPlaying())
            return;
        if (HasFailed())
            return;
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // The bus holds why; the one line says it.
            Fail("could not be started");
            return;
        }
        SetPlaying(true);
    }

    void Stop() override
    {
        if (!IsPlaying())
            return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        SetPlaying(false);
    }

protected:
    void PollFrame(std::uint64_t) override
    {
        if (!IsPlaying())
            return;
        // Has to come before the lock: Fail waits for the streaming threads, and OnSample may be
        // waiting for mutex_, so neither could go on. A frame that came in before a failure is
        // still published below.
        CheckBus();
        std::lock_guard lock(mutex_);
        // Only the newest sample counts: if latestSeq_ went from 5 to 8 since the last poll, 8 is
        // published once and 6 and 7 are skipped.
        if (latestSeq_ == seenSeq_)
            return;
        seenSeq_ = latestSeq_;
        // PublishFrame swaps, so latest_ now holds the old current frame. The next sample swaps it
        // into scratch_, and the buffers go round without new allocations while the size stays the
        // same.
        PublishFrame(latestWidth_, latestHeight_, latest_);
    }

private:
    void CheckBus()
    {
        std::unique_ptr<GstBus, GstUnref<GstBus>> bus(gst_element_get_bus(pipeline_));
        if (GstMessage* msg = gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            gst_message_unref(msg);
            Fail("stopped");
        }
    }

    // Stops for good with one log line, the first error on the bus its reason.
    void Fail(const std::string& what)
    {
        std::string text = "Camera '" + DeviceName() + "' " + what;
        std::unique_ptr<GstBus, GstUnref<GstBus>> bus(gst_element_get_bus(pipeline_));
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        std::string reason;
        while (GstMessage* msg = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)) {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(msg, &err, &debug);
            if (err && reason.empty())
                reason = err->message;
            g_clear_error(&err);
            g_free(debug);
            gst_message_unref(msg);
        }
        if (reason.empty() && what == "stopped")
            reason = "end of stream";
        Log::Warning(reason.empty() ? text : text + ": " + reason);
        // Also clears the playing flag, so Play, Stop and PollFrame return early from now on.
        SetFailed();
    }

    // On a GStreamer streaming thread.
    static GstFlowReturn OnSample(GstAppSink* sink, gpointer self)
    {
        auto* s = static_cast<GstCameraStream*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            int w = GST_VIDEO_FRAME_WIDTH(&frame);
            int h = GST_VIDEO_FRAME_HEIGHT(&frame);
            int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            // Copied into scratch_ before locking, so the frame loop waits at most for a swap and
            // not for a whole frame.
            s->scratch_.resize(std::size_t(w) * 4 * std::size_t(h));
            GstCameras::CopyRowsBottomUp(src, stride, w, h, s->scratch_.data());
            gst_video_frame_unmap(&frame);
            std::lock_guard lock(s->mutex_);
            s->latest_.swap(s->scratch_);
            s->latestWidth_ = w;
            s->latestHeight_ = h;
            ++s->latestSeq_;
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    bool testPattern_ { false };
    GstElement* pipeline_ { nullptr };
    GstElement* sink_ { nullptr };
    std::vector<std::uint8_t> scratch_; // streaming thread only

    std::mutex mutex_;
    std::vector<std::uint8_t> latest_;
    int latestWidth_ { 0 };
    int latestHeight_ { 0 };
    std::uint64_t latestSeq_ { 0 };
    std::uint64_t seenSeq_ { 0 }; // frame loop only
};

}

// What Devices() found out about one device, kept for Create. It owns a device reference, so
// entries are held by unique_ptr; a copy would release the reference twice.
struct GstCameras::Listed {
    CameraDevice info;
    GstDevice* device { nullptr }; // none for the test pattern
    bool decodeJpeg { false };
    ~Listed()
    {
        if (device)
            gst_object_unref(device);
    }
};

// Starts GStreamer on the first call and remembers the outcome, so a failure is logged once and
// later calls just return false. call_once makes calls from several threads wait for the first.
bool GstCameras::Available()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GError* err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok)
            Log::Warning("GStreamer is not available; no camera: " + std::string(err ? err->message : "unknown failure"));
        g_clear_error(&err);
    });
    return ok;
}

GstCameras::GstCameras(Source source, std::string onlyDevice)
    : source_(source)
    , onlyDevice_(std::move(onlyDevice))
{
}

std::unique_ptr<GstCameras> GstCameras::FromDescription(std::string sourceDescription)
{
    auto c = std::make_unique<GstCameras>(Source::Description);
    c->description_ = std::move(sourceDescription);
    return c;
}

void GstCameras::CopyRowsBottomUp(const std::uint8_t* top, int stride, int width, int height, std::uint8_t* out)
{
    // GStreamer rows run top-down, each stride bytes on (it may pad them);
    // ours bottom-up and packed.
    std::size_t row = std::size_t(width) * 4;
    // For 3 rows, out row 0 comes from source row 2 and out row 2 from source row 0. Only the
    // packed width is copied: 3 pixels make 12 bytes, even when stride is 16.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + std::size_t(y) * row, top + std::size_t(height - 1 - y) * std::size_t(stride), row);
}

GstCameras::~GstCameras() = default;

std::vector<CameraDevice> GstCameras::Devices()
{
    listed_.clear();
    std::vector<CameraDevice> out;
    if (!Available())
        return out;
    if (source_ == Source::Description) {
        auto l = std::make_unique<Listed>();
        l->info = { descriptionName, false, {} };
        out.push_back(l->info);
        listed_.push_back(std::move(l));
        return out;
    }
    if (source_ == Source::TestPattern) {
        auto l = std::make_unique<Listed>();
        // The listed sizes take part in the usual choice: for 800x600, 640x480 is off by 280,
        // 1280x720 by 600 and 320x240 by 840, so 640x480 runs.
        l->info = { testPatternName, false, { { 320, 240, 30 }, { 640, 480, 30 }, { 1280, 720, 30 } } };
        out.push_back(l->info);
        listed_.push_back(std::move(l));
        return out;
    }
    std::unique_ptr<GstDeviceMonitor, GstUnref<GstDeviceMonitor>> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    if (!gst_device_monitor_start(monitor.get()))
        return out; // no provider: no camera
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    for (GList* it = devices; it; it = it->next) {
        auto* dev = static_cast<GstDevice*>(it->data);
        auto l = std::make_unique<Listed>();
        gchar* name = gst_device_get_display_name(dev);
        std::string base = name ? name : "Camera";
        g_free(name);
        std::string unique = base;
        // Names are the key for Open and Create, so they must differ: three cameras called Webcam
        // become Webcam, Webcam (2) and Webcam (3).
        for (int n = 2; std::any_of(out.begin(), out.end(), [&](auto& d) { return d.name == unique; }); ++n)
            unique = base + " (" + std::to_string(n) + ")";
        GstCaps* caps = gst_device_get_caps(dev);
        auto modes = ModesOf(caps, "video/x-raw");
        // JPEG is used only when there is no fixed raw mode. If neither gives one, modes stays
        // empty, no decoder is added and the request decides the size.
        if (modes.empty()) {
            modes = ModesOf(caps, "image/jpeg");
            l->decodeJpeg = !modes.empty();
        }
        l->info = { unique, false, std::move(modes) };
        if (caps)
            gst_caps_unref(caps);
        l->device = dev; // takes the list's reference
        out.push_back(l->info);
        listed_.push_back(std::move(l));
    }
    g_list_free(devices);
    gst_device_monitor_stop(monitor.get());
    // Done after the numbering, so a name such as Webcam (2) can be chosen and means the same
    // camera as in the full list. listed_ still holds them all.
    if (!onlyDevice_.empty())
        std::erase_if(out, [&](auto& d) { return d.name != onlyDevice_; });
    return out;
}

std::shared_ptr<CameraStream> GstCameras::Create(const CameraDevice& device, int width, int height, int frameRate)
{
    auto it = std::find_if(listed_.begin(), listed_.end(), [&](auto& l) { return l->info.name == device.name; });
    if (it == listed_.end())
        throw std::runtime_error("No camera device named '" + device.name + "'");
    GstElement* source = nullptr;
    if ((*it)->device) {
        source = gst_device_create_element((*it)->device, nullptr);
    } else if (source_ == Source::Description) {
        GError* err = nullptr;
        // TRUE puts ghost pads on the bin for its unlinked pads, so it links like a single
        // element.
        source = gst_parse_bin_from_description(description_.c_str(), TRUE, &err);
        std::string why = err ? err->message : "";
        g_clear_error(&err);
        if (!source)
            throw std::runtime_error("Camera source '" + description_ + "' could not be made: " + why);
    } else {
        // is-live makes the source pace its frames like a camera, as the sink does not hold them
        // back. A null source is left to the stream's constructor, which throws.
        source = gst_element_factory_make("videotestsrc", nullptr);
        if (source)
            g_object_set(source, "is-live", TRUE, "pattern", 0 /* SMPTE bars */, nullptr);
    }
    bool pattern = !(*it)->device && source_ == Source::TestPattern;
    return std::make_shared<GstCameraStream>(device, source, (*it)->decodeJpeg, pattern, width, height, frameRate);
}

}
