#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "tools/station/JpegStrips.h"

namespace station {

// Checks one photo while its bytes arrive, with the verdict JpegDecodes
// gives the whole photo. A photo with strips has each strip decoded the
// moment the restart marker after it is in (from the photo's bytes, not a
// copy); any other is decoded from a
// source that suspends at the last byte in, resumed as more come. Whatever
// fails, does not match the strips its headers promise or has several
// scans is checked whole once it is in, so a refusal says what it always said.
//
// The photo's bytes stay where they are while it is checked (`owner` keeps
// them) and only ever grow at the end. Every job runs through `post`; the
// decoder's resumptions one at a time and in order, at most one waiting.
// Made with std::make_shared.
class JpegStream : public std::enable_shared_from_this<JpegStream> {
public:
    struct Verdict {
        bool decodes { false };
        std::string why;
        bool whole { false }; // decided by the whole photo's check
    };
    using Post = std::function<void(std::function<void()>)>;

    JpegStream(std::shared_ptr<const void> owner, std::span<const std::uint8_t> photo, Post post);
    ~JpegStream();
    JpegStream(const JpegStream&) = delete;
    JpegStream& operator=(const JpegStream&) = delete;

    // Bytes [0, available) of the photo are in (more than the last time,
    // the photo's size at its end). Called from one thread.
    void Arrived(std::size_t available);
    // The photo will not be stored: what is still to run does nothing.
    void Stop();
    std::shared_future<Verdict> Result() const { return result_; }

private:
    struct Decoder;
    enum class Mode { Headers, Strips, Plain, Whole }; // Whole: checked whole once it is in

    void Step();
    void Advance(std::size_t available);
    void PostStrip(std::size_t n);
    void Decide();

    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> photo_;
    Post post_;
    std::promise<Verdict> promise_;
    std::shared_future<Verdict> result_;

    std::mutex mutex_;
    std::size_t available_ { 0 }; // given by Arrived
    bool arrived_ { false };
    bool stepping_ { false };     // a step waits or runs
    bool stopped_ { false };
    std::size_t pendingStrips_ { 0 };
    bool stripFailed_ { false };
    bool allPosted_ { false }; // the photo's end was seen: nothing more is posted
    bool streamGood_ { false }; // then: its strips all matched, or the decoder reached the end
    bool decided_ { false };

    // Only the step (one at a time) touches these.
    Mode mode_ { Mode::Headers };
    StripScan scan_;
    std::size_t posted_ { 0 };
    std::unique_ptr<Decoder> decoder_;
};

}
