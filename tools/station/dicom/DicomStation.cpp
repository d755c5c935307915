/*
 * Adds DICOM objects to each set as it is stored and hands sets to a forwarder when a target is
 * given. Start prepares the writer and forwarder; until then BeforeSeal refuses sets. For each set
 * BeforeSeal writes the objects and returns manifest entries, and Stored later queues the folder.
 * The mutex guards the writer and forwarder pointers between Start, Stop and the hooks, but is not
 * held while objects are written.
 */
#include "tools/station/dicom/DicomStation.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "base/Json.h"
#include "tools/station/dicom/ForwardQueue.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/UidRoot.h"

namespace station::dicom {

DicomStation::DicomStation(DicomOptions options, Forwarder::Log log, Tune tune)
    : options_(std::move(options))
    , log_(std::move(log))
    , tune_(std::move(tune))
{
}

DicomStation::~DicomStation() { Stop(); }

// The hooks capture this, so the object must outlive whatever calls them.
StoreHooks DicomStation::Hooks()
{
    StoreHooks h;
    h.beforeSeal = [this](int folder, const SetToStore& set) { return BeforeSeal(folder, set); };
    h.stored = [this](const std::filesystem::path& folder, const SetToStore& set) { Stored(folder, set); };
    return h;
}

void DicomStation::Start(const std::filesystem::path& folder)
{
    // Better not to start than to refuse every set.
    if (auto why = DicomWriter::Unusable(); !why.empty())
        throw std::runtime_error(why);
    // A root given in the options wins, and then none is read from or made in the folder.
    std::string root = options_.uidRoot.empty() ? UidRoot::LoadOrCreate(folder) : options_.uidRoot;
    DicomWriter writer(root);
    std::unique_ptr<Forwarder> forwarder;
    if (!options_.forward.empty()) {
        ForwardOptions f;
        f.target = ForwardTarget::Parse(options_.forward);
        f.callingAet = options_.callingAet;
        f.tls = options_.tls;
        f.maxAttempts = options_.forwardMaxAttempts;
        if (tune_)
            tune_(f);
        // After every set already in the folder, whatever the clock says.
        sequence_ = ForwardQueue::NextSequence(folder);
        forwarder = std::make_unique<Forwarder>(folder, f, log_);
    }
    // Published together at the end: if a step above throws, writer_ stays empty and sets are
    // still refused.
    std::lock_guard lock(mutex_);
    root_ = root;
    writer_.emplace(std::move(writer));
    forwarder_ = std::move(forwarder);
}

// Takes the forwarder out under the lock but stops it outside, so the hooks need not wait for
// that. A second call finds nothing to stop. The writer stays, so later sets still get objects,
// without a sequence number.
void DicomStation::Stop()
{
    std::unique_ptr<Forwarder> f;
    {
        std::lock_guard lock(mutex_);
        f = std::move(forwarder_);
    }
    if (f)
        f->Stop();
}

ManifestExtra DicomStation::BeforeSeal(int folder, const SetToStore& set)
{
    std::optional<DicomWriter> writer;
    bool forward = false;
    {
        std::lock_guard lock(mutex_);
        // A copy, so that sets can be written at the same time without holding the lock.
        writer = writer_;
        forward = forwarder_ != nullptr;
    }
    if (!writer)
        throw StoreError(Refusal::CannotStore, "the DICOM writer has not started");
    std::vector<DicomPhoto> photos;
    bool testCamera = false;
    for (auto& p : set.photos) {
        photos.push_back({ p.kind, p.bytes, p.testCamera });
        testCamera = testCamera || p.testCamera;
    }
    // A test camera's photos are of no patient: the archive gets them only when asked.
    bool skipTestCamera = forward && testCamera && !options_.forwardTestCamera;
    std::optional<std::uint64_t> sequence;
    if (forward && !skipTestCamera)
        sequence = sequence_++;
    std::optional<AcquiringDevice> device;
    if (set.device)
        device = AcquiringDevice { set.device->label, set.device->key };
    DicomSet written;
    try {
        written = writer->Store(folder, set.name, photos, set.when, sequence, device);
    } catch (const std::system_error& e) {
        // The objects are part of the set: without them it is not stored.
        bool full = e.code() == std::errc::no_space_on_device || e.code().value() == EDQUOT;
        throw StoreError(full ? Refusal::NoSpace : Refusal::CannotStore, std::string("DICOM objects: ") + e.what());
    } catch (const std::exception& e) {
        throw StoreError(Refusal::CannotStore, std::string("DICOM objects: ") + e.what());
    }

    ManifestExtra extra;
    if (skipTestCamera) {
        // Values are JSON text: false goes in bare as a boolean, while strings need JsonString.
        extra.set.emplace_back("forwarded", "false");
        extra.set.emplace_back("not_forwarded_because", base::JsonString("test camera (see --forward-test-camera)"));
    }
    if (!written.objects.empty()) {
        extra.set.emplace_back("study_uid", base::JsonString(written.studyUid));
        extra.set.emplace_back("series_uid", base::JsonString(written.seriesUid));
    }
    // Entry i belongs to photo i of the set, and stays empty when nothing matches.
    extra.photos.resize(set.photos.size());
    for (std::size_t i = 0; i < set.photos.size(); ++i) {
        for (auto& o : written.objects)
            if (o.kind == set.photos[i].kind)
                extra.photos[i].emplace_back("sop_instance_uid", base::JsonString(o.sopInstanceUid));
        for (auto& s : written.skipped)
            if (s.starts_with(set.photos[i].kind + ": "))
                extra.photos[i].emplace_back("dicom_skipped", base::JsonString(s.substr(set.photos[i].kind.size() + 2)));
    }
    return extra;
}

void DicomStation::Stored(const std::filesystem::path& folder, const SetToStore& set)
{
    // Held through Enqueue, so Stop cannot take the forwarder away meanwhile.
    std::lock_guard lock(mutex_);
    std::error_code ec;
    if (!forwarder_)
        return;
    // The record in the folder decides, not the options. A failed check counts as no record.
    if (std::filesystem::exists(folder / ForwardRecord::FILE_NAME, ec))
        forwarder_->Enqueue(folder);
    else if (std::any_of(set.photos.begin(), set.photos.end(), [](auto& p) { return p.testCamera; }))
        log_("not forwarding " + ForwardQueue::Label(folder)
            + ": its photos come from the test camera (--forward-test-camera forwards such sets)");
}

}
