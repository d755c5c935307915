/*
 * Checks whether a photo decodes while its bytes still arrive, and sets the promise with the
 * verdict. Arrived notes how many bytes are in and posts a Step unless one is waiting or running,
 * so the mode, scan and decoder have one user at a time and need no lock. Advance chooses from the
 * headers between strips decoded as separate jobs and one suspending libjpeg decode. The mutex
 * guards the counts and flags shared with Arrived, Stop and the strip jobs. Decide runs when
 * everything is posted and no strip is pending, and turns to JpegDecodes when streaming did not
 * succeed.
 */
#include "tools/station/JpegStream.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "base/MessageParser.h"
#include "tools/station/JpegCheck.h"

namespace station {

namespace {

// Errors and warnings alike end the decode: back to the setjmp of the call.
struct Errors {
    // Stays the first member: libjpeg hands back a pointer to it, which the callbacks cast to
    // Errors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;

    void Attach(jpeg_decompress_struct& info)
    {
        info.err = jpeg_std_error(&pub);
        pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); };
        pub.emit_message = [](j_common_ptr c, int level) {
            if (level < 0)
                std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
        };
        pub.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&info);
    }
};

}

// libjpeg over the bytes in so far: it suspends where they end and goes on
// from there, the bytes never copied. Settings as the whole check's: 1/8
// scale, grey, every warning a failure.
struct JpegStream::Decoder {
    enum class Stage { Header, Start, Lines, Finish, Done, Failed, Later };

    struct Source {
        jpeg_source_mgr pub;
        const std::uint8_t* base { nullptr };
        std::size_t available { 0 };
        std::size_t skipTo { 0 }; // a skip past the bytes in ends here
        bool end { false };       // every byte is in
    };

    jpeg_decompress_struct info {};
    Errors errors {};
    Source source {};
    Stage stage { Stage::Header };
    JSAMPARRAY row { nullptr };

    explicit Decoder(const std::uint8_t* base)
    {
        errors.Attach(info);
        source.base = base;
        source.pub.init_source = [](j_decompress_ptr) {};
        source.pub.term_source = [](j_decompress_ptr) {};
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.fill_input_buffer = [](j_decompress_ptr c) -> boolean {
            auto* s = reinterpret_cast<Source*>(c->src);
            if (!s->end)
                return FALSE; // suspends: resumed when more is in
            // Past the photo's end, as a source over the whole photo does.
            static const JOCTET eoi[2] = { 0xFF, JPEG_EOI };
            // The warning goes through emit_message at level -1 and jumps, so with Errors attached
            // a photo that ends early fails here.
            WARNMS(c, JWRN_JPEG_EOF);
            s->pub.next_input_byte = eoi;
            s->pub.bytes_in_buffer = 2;
            return TRUE;
        };
        source.pub.skip_input_data = [](j_decompress_ptr c, long n) {
            auto* s = reinterpret_cast<Source*>(c->src);
            if (n <= 0)
                return;
            if (std::size_t(n) <= s->pub.bytes_in_buffer) {
                s->pub.next_input_byte += n;
                s->pub.bytes_in_buffer -= std::size_t(n);
                return;
            }
            // A skip longer than the bytes in is kept as an offset: at 990 of 1000, a skip of 50
            // sets skipTo to 1040 and leaves the buffer empty until Feed brings more.
            s->skipTo = std::size_t(s->pub.next_input_byte - s->base) + std::size_t(n);
            s->pub.next_input_byte = s->base + s->available;
            s->pub.bytes_in_buffer = 0;
            if (s->end)
                (void)s->pub.fill_input_buffer(c);
        };
        source.pub.next_input_byte = base;
        info.src = &source.pub;
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Hands libjpeg every byte in: from where it stopped (what it has not
    // taken in yet stays where it was) to `available`.
    void Feed(std::size_t available, bool end)
    {
        // Goes on from the later of libjpeg's position and a pending skip, but not past what is
        // in. With skipTo 1040 and 1020 bytes in, there is nothing to read yet; with 1100 in, it
        // starts at 1040 with 60 bytes.
        std::size_t from = std::max(std::size_t(source.pub.next_input_byte - source.base), source.skipTo);
        from = std::min(from, available);
        source.available = available;
        source.end = end;
        source.pub.next_input_byte = source.base + from;
        source.pub.bytes_in_buffer = available - from;
    }

    // Goes as far as the bytes in allow. Nothing here but libjpeg's own
    // state lives across the jump.
    void Resume()
    {
        if (setjmp(errors.jump)) {
            stage = Stage::Failed;
            return;
        }
        // Each call enters at the stage where the last one ran out of bytes and falls through as
        // stages complete.
        if (stage == Stage::Header) {
            if (jpeg_read_header(&info, TRUE) == JPEG_SUSPENDED)
                return;
            // Several scans are decoded from a buffer of the whole photo's
            // coefficients: checked once it is in, as before, that memory
            // is not held while it arrives.
            if (jpeg_has_multiple_scans(&info)) {
                stage = Stage::Later;
                return;
            }
            // Set after the header is read, because jpeg_read_header puts its defaults in these
            // fields, and before the start, which fixes the output size.
            info.out_color_space = JCS_GRAYSCALE;
            info.scale_num = 1;
            info.scale_denom = 8;
            stage = Stage::Start;
        }
        if (stage == Stage::Start) {
            if (!jpeg_start_decompress(&info))
                return;
            // One row, overwritten by each scanline since only success matters. It belongs to
            // libjpeg's image pool, so it is not freed here, and a member keeps it for calls after
            // a suspension.
            row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                info.output_width * JDIMENSION(info.output_components), 1);
            stage = Stage::Lines;
        }
        if (stage == Stage::Lines) {
            while (info.output_scanline < info.output_height)
                if (jpeg_read_scanlines(&info, row, 1) == 0)
                    return;
            stage = Stage::Finish;
        }
        if (stage == Stage::Finish) {
            if (!jpeg_finish_decompress(&info))
                return;
            stage = Stage::Done;
        }
    }
};

namespace {

// One strip decoded from the photo's bytes where they are: its headers with
// the strip's height, its data and an end, handed to libjpeg in pieces.
struct StripDecoder {
    struct Source {
        jpeg_source_mgr pub;
        std::span<const std::uint8_t> pieces[5];
        int next { 0 };
    };
    jpeg_decompress_struct info {};
    Errors errors {};
    Source source {};
    std::uint8_t height[2];

    StripDecoder()
    {
        errors.Attach(info);
        source.pub.init_source = [](j_decompress_ptr) {};
        source.pub.term_source = [](j_decompress_ptr) {};
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        // Moves on to the next piece that has bytes, as libjpeg expects at least one from a fill.
        // Past the fifth piece the warning jumps and the strip fails.
        source.pub.fill_input_buffer = [](j_decompress_ptr c) -> boolean {
            auto* s = reinterpret_cast<Source*>(c->src);
            while (s->next < 5 && s->pieces[s->next].empty())
                ++s->next;
            if (s->next == 5) {
                static const JOCTET eoi[2] = { 0xFF, JPEG_EOI };
                WARNMS(c, JWRN_JPEG_EOF);
                s->pub.next_input_byte = eoi;
                s->pub.bytes_in_buffer = 2;
                return TRUE;
            }
            s->pub.next_input_byte = s->pieces[s->next].data();
            s->pub.bytes_in_buffer = s->pieces[s->next].size();
            ++s->next;
            return TRUE;
        };
        source.pub.skip_input_data = [](j_decompress_ptr c, long n) {
            auto* s = reinterpret_cast<Source*>(c->src);
            while (n > long(s->pub.bytes_in_buffer)) {
                n -= long(s->pub.bytes_in_buffer);
                (void)s->pub.fill_input_buffer(c);
            }
            if (n > 0) {
                s->pub.next_input_byte += n;
                s->pub.bytes_in_buffer -= std::size_t(n);
            }
        };
        info.src = &source.pub;
    }
    ~StripDecoder() { jpeg_destroy_decompress(&info); }
    StripDecoder(const StripDecoder&) = delete;
    StripDecoder& operator=(const StripDecoder&) = delete;

    // Presents the strip as a small JPEG of its own. The two height bytes at frameHeader + 5 are
    // replaced by the strip's, high byte first (300 gives 1 and 44); the other headers up to
    // scanStart are used as they stand. The pieces are views of `b`, which must stay in place
    // during the call.
    bool Decodes(std::span<const std::uint8_t> b, std::size_t scanStart, std::size_t frameHeader, const JpegStrips::Strip& strip)
    {
        height[0] = std::uint8_t(strip.height >> 8);
        height[1] = std::uint8_t(strip.height & 0xFF);
        static const std::uint8_t eoi[2] = { 0xFF, 0xD9 };
        source.pieces[0] = b.first(frameHeader + 5);
        source.pieces[1] = height;
        source.pieces[2] = b.subspan(frameHeader + 7, scanStart - frameHeader - 7);
        source.pieces[3] = b.subspan(strip.begin, strip.end - strip.begin);
        source.pieces[4] = eoi;
        source.next = 0;
        source.pub.bytes_in_buffer = 0;
        source.pub.next_input_byte = nullptr;
        if (setjmp(errors.jump)) {
            // Puts the object back to idle, so the same decoder can take another strip after a
            // failure.
            jpeg_abort_decompress(&info);
            return false;
        }
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_GRAYSCALE;
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
            info.output_width * JDIMENSION(info.output_components), 1);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, row, 1);
        jpeg_finish_decompress(&info);
        return true;
    }
};

}

JpegStream::JpegStream(std::shared_ptr<const void> owner, std::span<const std::uint8_t> photo, Post post)
    : owner_(std::move(owner))
    , photo_(photo)
    , post_(std::move(post))
    , result_(promise_.get_future().share())
{
}

// Defined here, where Decoder is a complete type, as destroying decoder_ needs.
JpegStream::~JpegStream() = default;

void JpegStream::Arrived(std::size_t available)
{
    {
        std::lock_guard lock(mutex_);
        available = std::min(available, photo_.size());
        // The first call passes even with no bytes; later ones pass only when they bring more, so
        // a late or repeated call has no effect.
        if (stopped_ || (arrived_ && available <= available_))
            return;
        arrived_ = true;
        available_ = available;
        if (stepping_)
            return; // the step waiting or running reads it
        stepping_ = true;
    }
    post_([self = shared_from_this()] { self->Step(); });
}

// Only raises the flag: a step or strip job sees it at its next look, and the step itself frees
// the decoder, which it may be using.
void JpegStream::Stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

void JpegStream::Step()
{
    for (;;) {
        std::size_t available;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                stepping_ = false;
                decoder_.reset();
                return;
            }
            available = available_;
        }
        Advance(available);
        std::lock_guard lock(mutex_);
        // Compared and cleared under one lock: bytes noted before it cause another round, and
        // bytes after it find stepping_ false and post a new step.
        if (available_ == available || stopped_) {
            stepping_ = false;
            if (stopped_)
                decoder_.reset();
            return;
        }
    }
}

// The mode moves from Headers to Strips or Plain, and from either to Whole, which does nothing
// until the last byte is in. A mode chosen here is used in the same call, on the bytes already in.
void JpegStream::Advance(std::size_t available)
{
    const bool end = available == photo_.size();
    auto in = photo_.first(available);
    if (mode_ == Mode::Headers) {
        switch (scan_.ReadHeaders(in, photo_.size())) {
        case StripScan::Headers::More:
            return;
        case StripScan::Headers::Strips:
            mode_ = Mode::Strips;
            break;
        case StripScan::Headers::None:
            mode_ = Mode::Plain;
            decoder_ = std::make_unique<Decoder>(photo_.data());
            break;
        }
    }
    if (mode_ == Mode::Strips) {
        if (!scan_.ReadMarkers(in, photo_.size()) || (end && !scan_.Whole()))
            mode_ = Mode::Whole; // not the strips its headers promise
        else
            while (posted_ < scan_.Ready())
                PostStrip(posted_++);
    }
    if (mode_ == Mode::Plain) {
        decoder_->Feed(available, end);
        decoder_->Resume();
        if (decoder_->stage == Decoder::Stage::Failed || decoder_->stage == Decoder::Stage::Later) {
            // A failure here is not yet the verdict: Decide runs the whole check, which also gives
            // the reason.
            mode_ = Mode::Whole;
            decoder_.reset();
        }
    }
    if (!end)
        return;
    bool good = mode_ == Mode::Strips || (mode_ == Mode::Plain && decoder_->stage == Decoder::Stage::Done);
    decoder_.reset();
    bool decide;
    {
        std::lock_guard lock(mutex_);
        // Until this is set, the pending count can touch zero between strips with more to come.
        // decided_ lets just one of this step and the strip jobs through, as a promise can be set
        // only once. With two strips pending here, the last to finish decides.
        allPosted_ = true;
        streamGood_ = good;
        decide = pendingStrips_ == 0 && !decided_;
        decided_ = decided_ || decide;
    }
    if (decide)
        Decide();
}

void JpegStream::PostStrip(std::size_t n)
{
    {
        // Counted before posting, as the job may finish before post_ returns.
        std::lock_guard lock(mutex_);
        ++pendingStrips_;
    }
    // The strip and offsets are copied into the job, since later steps go on using scan_
    // meanwhile.
    post_([self = shared_from_this(), strip = scan_.At(n), scanStart = scan_.ScanStart(), frameHeader = scan_.FrameHeader()] {
        bool stopped;
        {
            std::lock_guard lock(self->mutex_);
            stopped = self->stopped_ || self->stripFailed_;
        }
        // Its failure's reason is the whole check's, had at the end.
        thread_local StripDecoder decoder;
        // After a stop or another strip's failure the decode is skipped; calling that ok changes
        // nothing, as the flag already set settles the outcome.
        bool ok = stopped || decoder.Decodes(self->photo_, scanStart, frameHeader, strip);
        bool decide;
        {
            std::lock_guard lock(self->mutex_);
            self->stripFailed_ = self->stripFailed_ || !ok;
            decide = --self->pendingStrips_ == 0 && self->allPosted_ && !self->decided_;
            self->decided_ = self->decided_ || decide;
        }
        if (decide)
            self->Decide();
    });
}

void JpegStream::Decide()
{
    bool good, stopped;
    {
        std::lock_guard lock(mutex_);
        good = streamGood_ && !stripFailed_;
        stopped = stopped_;
    }
    Verdict v;
    if (stopped) {
        v.why = "not checked: the transfer stopped";
    } else if (good && base::HasJpegMarks(photo_)) {
        // The streamed decodes do not test for the marks themselves, so the condition above does;
        // without them the whole check gives the reason.
        v.decodes = true;
    } else {
        v.whole = true;
        v.decodes = JpegDecodes(photo_, v.why);
    }
    promise_.set_value(std::move(v));
}

}
