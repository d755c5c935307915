/*
 * Sends waiting sets to a PACS from one background thread. The constructor fills the queue from
 * disk, Enqueue adds to it, and Run goes over it in rounds, calling Forward for each set and
 * backing off after a failure. Forward saves the record after every stored instance, so a later
 * attempt or a restart sends only the rest. The mutex guards the queue, the stop flag and the
 * counters, and is not held during network work.
 */
#include "tools/station/dicom/Forwarder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include "tools/station/dicom/ForwardQueue.h"
#include "tools/station/dicom/ForwardRecord.h"

namespace station::dicom {

namespace fs = std::filesystem;

void CheckAeTitle(std::string_view title, std::string_view what)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    bool printable = std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
    bool blank = title.find_first_not_of(' ') == std::string_view::npos;
    if (title.empty() || title.size() > 16 || !printable || blank)
        throw std::invalid_argument(std::string(what) + " must be 1 to 16 printable ASCII characters without \\, not only spaces: '"
            + std::string(title) + "'");
}

ForwardTarget ForwardTarget::Parse(std::string_view text)
{
    // Both searches start from the end, so the title may itself hold an "@": "A@B@pacs:104" gives
    // title "A@B", host "pacs" and port 104.
    auto at = text.rfind('@');
    auto colon = text.rfind(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon < at)
        throw std::invalid_argument("--forward takes AET@HOST:PORT, not '" + std::string(text) + "'");
    ForwardTarget t;
    t.calledAet = std::string(text.substr(0, at));
    t.host = std::string(text.substr(at + 1, colon - at - 1));
    auto port = text.substr(colon + 1);
    CheckAeTitle(t.calledAet, "the called AE title of --forward");
    if (t.host.empty() || t.host.find_first_of(" \t\n/") != std::string::npos)
        throw std::invalid_argument("--forward needs a host: '" + std::string(text) + "'");
    unsigned long n = 0;
    // At most five digits, so stoul cannot overflow; 99999 gets that far and is then refused by
    // the range check.
    bool digits = !port.empty() && port.size() <= 5
        && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        n = std::stoul(std::string(port));
    if (!digits || n == 0 || n > 65535)
        throw std::invalid_argument("--forward needs a port from 1 to 65535: '" + std::string(text) + "'");
    t.port = static_cast<std::uint16_t>(n);
    return t;
}

Forwarder::Forwarder(fs::path out, ForwardOptions options, Log log)
    : out_(std::move(out))
    , options_(std::move(options))
    , log_(std::move(log))
{
    // Our own log lines say what happened; DCMTK's would repeat it on stderr.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    // No lock is needed yet, as the thread starts only afterwards.
    for (auto& f : ForwardQueue::Waiting(out_))
        queue_.push_back(f);
    thread_ = std::thread([this] { Run(); });
}

Forwarder::~Forwarder() { Stop(); }

void Forwarder::Enqueue(const fs::path& folder)
{
    {
        std::lock_guard lock(mutex_);
        if (std::find(queue_.begin(), queue_.end(), folder) != queue_.end())
            return;
        queue_.push_back(folder);
    }
    wake_.notify_all();
}

// Can be called again, as the destructor does. It blocks until the set being sent is finished,
// because the flag is looked at between sets and not between instances.
void Forwarder::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::size_t Forwarder::ForwardedCount() const
{
    std::lock_guard lock(mutex_);
    return forwarded_;
}

std::size_t Forwarder::FailureCount() const
{
    std::lock_guard lock(mutex_);
    return failures_;
}

void Forwarder::Run()
{
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds backoff { 0 };
    Clock::time_point notBefore = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            continue;
        }
        if (Clock::now() < notBefore) {
            // Only stopping cuts the pause short. Enqueue wakes the thread too, but the new set
            // has to wait for the pause to end like the others.
            wake_.wait_until(lock, notBefore, [&] { return stopping_; });
            continue;
        }
        // One round over the queue as it stands, oldest first.
        std::deque<fs::path> round = queue_;
        // Sending can take long, so Enqueue and the counters must stay usable meanwhile. Sets
        // added now are not in the copy and go out in the next round.
        lock.unlock();
        bool failed = false;
        // Doubles from firstBackoff up to maxBackoff: with 30 s and 300 s the pauses are 30, 60,
        // 120, 240 and then 300 s.
        auto next = std::min(backoff.count() ? backoff * 2 : options_.firstBackoff, options_.maxBackoff);
        for (auto& folder : round) {
            {
                std::lock_guard check(mutex_);
                if (stopping_)
                    break;
            }
            std::string error;
            std::size_t sent = 0;
            Outcome o = Outcome::Failed;
            // An exception, such as a record that cannot be saved, leaves the outcome at Failed,
            // so it costs this set one attempt and does not end the thread.
            try {
                o = Forward(folder, error, sent);
            } catch (const std::exception& e) {
                error = e.what();
            }
            auto label = ForwardQueue::Label(folder);
            if (o == Outcome::Forwarded || o == Outcome::Dropped) {
                {
                    std::lock_guard done(mutex_);
                    // Removed from the live queue, not from the copy being walked. A failed set is
                    // not removed and so comes up again next round.
                    queue_.erase(std::remove(queue_.begin(), queue_.end(), folder), queue_.end());
                    forwarded_ += o == Outcome::Forwarded;
                }
                if (o == Outcome::Forwarded)
                    log_("forwarded " + label + " to " + options_.target.Text() + ": " + std::to_string(sent)
                        + " instances sent");
                else
                    log_("not forwarding " + label + ": " + error);
                continue;
            }
            failed = true;
            {
                std::lock_guard count(mutex_);
                ++failures_;
            }
            char wait[32];
            std::snprintf(wait, sizeof wait, "%.3g s", static_cast<double>(next.count()) / 1000.0);
            log_("cannot forward " + label + " to " + options_.target.Text() + " (next attempt in " + wait + "): "
                + error);
            // An unreachable or refusing PACS will refuse the next set too.
            if (o == Outcome::Unreachable)
                break;
        }
        lock.lock();
        // One failed set is enough to delay the next round, even when others got through; a round
        // without failures resets the pause.
        if (failed) {
            backoff = next;
            notBefore = Clock::now() + backoff;
        } else {
            backoff = std::chrono::milliseconds(0);
        }
    }
}

Forwarder::Outcome Forwarder::Forward(const fs::path& folder, std::string& error, std::size_t& sent)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "its folder is gone";
        return Outcome::Dropped;
    }
    auto loaded = ForwardRecord::Load(folder);
    if (!loaded) {
        error = std::string("its ") + ForwardRecord::FILE_NAME + " cannot be read";
        return Outcome::Dropped;
    }
    ForwardRecord record = *loaded;
    // Reached when a set was completed earlier but is still queued; it leaves the queue with
    // nothing sent.
    if (record.forwarded)
        return Outcome::Forwarded;

    // The instance files by their SOP Instance UID.
    std::map<std::string, fs::path> files;
    for (auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".dcm")
            continue;
        DcmFileFormat f;
        OFString uid;
        // Values longer than 256 bytes stay on disk, so finding the UIDs does not pull every photo
        // into memory. A file that cannot be parsed is left out and shows up below as a missing
        // instance.
        if (f.loadFile(e.path().c_str(), EXS_Unknown, EGL_noChange, 256, ERM_autoDetect).good()
            && f.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).good())
            files[uid.c_str()] = e.path();
    }

    // Counted in memory first; it reaches the disk with the next Save, be it through fail, a
    // stored instance or the final success.
    ++record.attempts;
    record.lastAttempt = ForwardRecord::UtcNow();
    auto fail = [&](std::string why, Outcome o) {
        error = std::move(why);
        record.lastError = error;
        record.Save(folder);
        return o;
    };

    DcmSCU scu;
    scu.setAETitle(options_.callingAet.c_str());
    scu.setPeerAETitle(options_.target.calledAet.c_str());
    scu.setPeerHostName(options_.target.host.c_str());
    scu.setPeerPort(options_.target.port);
    auto association = static_cast<Uint32>(options_.associationTimeout.count());
    scu.setACSETimeout(association);
    scu.setConnectionTimeout(static_cast<Sint32>(association));
    // The DIMSE timeout takes effect only in non-blocking mode; a silent PACS could otherwise hold
    // the thread, and with it Stop, without limit.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(static_cast<Uint32>(options_.storeTimeout.count()));
    // JPEG Baseline is the only syntax offered, as the files hold nothing else. A PACS that does
    // not take it leaves no usable context, which is checked after the negotiation.
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_JPEGProcess1TransferSyntax);
    scu.addPresentationContext(UID_VLPhotographicImageStorage, syntaxes);
    if (OFCondition c = scu.initNetwork(); c.bad())
        return fail(std::string("cannot start the network: ") + c.text(), Outcome::Unreachable);
    if (OFCondition c = scu.negotiateAssociation(); c.bad())
        return fail(std::string("no association: ") + c.text(), Outcome::Unreachable);
    auto context = scu.findPresentationContextID(UID_VLPhotographicImageStorage, UID_JPEGProcess1TransferSyntax);
    if (context == 0) {
        scu.releaseAssociation();
        return fail("the PACS accepts no VL Photographic Image in JPEG Baseline", Outcome::Unreachable);
    }

    std::string failures;
    // stored is a reference into the record, so setting it below is what the next Save writes.
    for (auto& [uid, stored] : record.instances) {
        if (stored)
            continue;
        auto file = files.find(uid);
        if (file == files.end()) {
            failures += (failures.empty() ? "" : "; ") + ("no file holds instance " + uid);
            continue;
        }
        DcmFileFormat f;
        if (OFCondition c = f.loadFile(file->second.c_str()); c.bad()) {
            failures += (failures.empty() ? "" : "; ") + ("cannot read " + file->second.filename().string() + ": " + c.text());
            continue;
        }
        // Starts as a value that is not among the accepted ones, so a status left unset cannot
        // pass for success, which is 0.
        Uint16 status = 0xFFFF;
        OFCondition c = scu.sendSTORERequest(context, OFFilename(), f.getDataset(), status);
        if (c.bad()) {
            // After a failed exchange the association cannot be relied on, so it is aborted, not
            // released. If this happens on the third of four instances, the first two are already
            // saved as stored and the next attempt sends two.
            scu.abortAssociation();
            return fail("storing " + file->second.filename().string() + ": " + c.text(), Outcome::Unreachable);
        }
        // Success, or one of the warnings that still mean stored.
        if (status == 0x0000 || status == 0xB000 || status == 0xB006 || status == 0xB007) {
            stored = true;
            ++sent;
            record.Save(folder);
            if (options_.afterStore)
                options_.afterStore(uid);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", status);
            failures += (failures.empty() ? "" : "; ") + (file->second.filename().string() + " refused with status " + hex);
        }
    }
    scu.releaseAssociation();
    // Failed, not Unreachable: the PACS did answer, so Run goes on to the next set. The instances
    // that were stored keep their mark.
    if (!failures.empty())
        return fail(failures, Outcome::Failed);
    // Reached only when no instance is left waiting; from then on ForwardQueue::Waiting passes
    // over the folder.
    record.forwarded = true;
    record.lastError.clear();
    record.Save(folder);
    return Outcome::Forwarded;
}

}
