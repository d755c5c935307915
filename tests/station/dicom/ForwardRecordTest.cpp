/*
 * Checks how a set's forwarding state lives on disk, without any PACS: one record is saved to and
 * loaded from forward.json, and a folder of such records is read as a queue. Most tests write
 * records with Save and then ask ForwardQueue for the order, the status text, a retry or a
 * rebuild, so they rest on the round trip that the first test proves. Each one works in a
 * temporary folder of its own and compares exact text where the wording or layout matters. The
 * parsing of a forward target is tested at the end, apart from the records.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>
#include <string>

#include "base/Utf8.h"
#include "tests/station/dicom/DicomFixtures.h"
#include "tests/station/dicom/OrthancFixture.h"
#include "tests/support/TempDir.h"
#include "tools/station/dicom/ForwardQueue.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/Forwarder.h"

namespace fs = std::filesystem;
using station::dicom::ForwardQueue;
using station::dicom::ForwardRecord;
using station::dicom::ForwardTarget;

namespace {

TEST(ForwardRecordTest, RoundTripsThroughItsFile)
{
    ForwardRecord r;
    r.sequence = 7;
    r.attempts = 3;
    r.failures = 1;
    // One string for two rules: the quotes and the newline must be escaped in JSON, and the byte
    // 0xFF, which cannot occur in UTF-8, must come back as U+FFFD, the bytes EF BF BD expected
    // below.
    r.lastError = "no association: \"refused\"\n\xFF";
    r.lastAttempt = "2026-12-25T12:00:00Z";
    // One instance of each kind, so that both words for an instance, "stored" and "waiting", show
    // in the text. The state itself is not set here: a new record is waiting.
    r.instances = { { "1.2.3.4", true }, { "1.2.3.5", false } };
    qvtest::TempDir dir;
    r.Save(dir.Path());
    auto back = ForwardRecord::Load(dir.Path());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->Forwarded());
    EXPECT_EQ(back->sequence, 7u);
    EXPECT_EQ(back->attempts, 3);
    EXPECT_EQ(back->failures, 1);
    EXPECT_EQ(back->lastError, "no association: \"refused\"\n\xEF\xBF\xBD") << "kept as valid UTF-8";
    EXPECT_EQ(back->lastAttempt, r.lastAttempt);
    EXPECT_EQ(back->instances, r.instances);
    // Save writes under this temporary name and renames it; a leftover would mean that the rename
    // did not take place.
    EXPECT_FALSE(fs::exists(dir / ".forward.json.new"));
    auto text = qvtest::ReadBytes(dir / "forward.json");
    // The whole text is compared, so the order of the keys, the indentation and the last newline
    // are fixed too. A new field in the writer needs a change here even when old and new records
    // load alike.
    EXPECT_EQ(std::string(text.begin(), text.end()),
        "{\n  \"state\": \"waiting\",\n  \"sequence\": 7,\n  \"attempts\": 3,\n  \"failures\": 1,\n  \"last_error\": \"no association: \\\"refused\\\"\\n\xEF\xBF\xBD\",\n"
        "  \"last_attempt\": \"2026-12-25T12:00:00Z\",\n  \"instances\": {\n    \"1.2.3.4\": \"stored\",\n"
        "    \"1.2.3.5\": \"waiting\"\n  }\n}\n");
}

TEST(ForwardRecordTest, RefusesWhatIsNotARecord)
{
    const char* bad[] = {
        "",
        "[]",
        "{\"state\": \"sent\", \"attempts\": 0, \"instances\": {}}",
        "{\"state\": \"waiting\", \"attempts\": -1, \"instances\": {}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {\"1.2\": \"maybe\"}}",
        "{\"state\": \"waiting\", \"attempts\": 1}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {}} x",
        "{\"state\": \"waiting\", \"attempts\": 1.5, \"instances\": {}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"failures\": -2, \"instances\": {}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"sequence\": \"3\", \"instances\": {}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {\"1.2.\xFF\": \"waiting\"}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {\"1.2.\\uFFFD\": \"waiting\"}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"instances\": {\"1.2.3\": \"waiting\", \"1.2.3\": \"stored\"}}",
        "{\"state\": \"waiting\", \"attempts\": 1, \"last_error\": \"\xC3\", \"instances\": {}}",
    };
    for (auto* text : bad)
        EXPECT_FALSE(ForwardRecord::FromJson(text)) << text;
    // The smallest record that is accepted: sequence, failures, last_error and last_attempt may
    // all be left out, and spaces between the tokens are not needed.
    auto ok = ForwardRecord::FromJson("{\"state\":\"forwarded\",\"attempts\":2,\"instances\":{\"1.2\":\"stored\"}}");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->Forwarded());
    EXPECT_EQ(ok->sequence, 0u) << "a record from before sequence numbers";
    // Attempts and failures are separate counts, 9 and 3 here, and must not be read into each
    // other.
    auto parked = ForwardRecord::FromJson(
        "{\"state\":\"parked\",\"sequence\":4,\"attempts\":9,\"failures\":3,\"instances\":{\"1.2\":\"waiting\"}}");
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->state, ForwardRecord::State::Parked);
    EXPECT_EQ(parked->sequence, 4u);
    EXPECT_EQ(parked->failures, 3);
}

// A record's durability: its new text synced before the rename, the
// folder after it; a sync that fails leaves the old record in place.
TEST(ForwardRecordTest, IsSyncedBeforeItsRenameAndItsFolderAfter)
{
    qvtest::TempDir dir;
    ForwardRecord old;
    old.instances = { { "1.2.3", false } };
    old.Save(dir.Path());
    std::vector<fs::path> synced;
    // Stands in for fsync and notes which file each descriptor is. The link in /proc shows the
    // name the file has at that moment, so a sync made before the rename gives the temporary name
    // and one made after it would give forward.json. The real fsync still runs, and its result
    // goes back to Save.
    auto record = [&](int fd) {
        std::error_code ec;
        synced.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec));
        return ::fsync(fd);
    };
    ForwardRecord next = old;
    next.instances[0].second = true;
    next.Save(dir.Path(), record);
    // The links in /proc hold resolved paths, so the temporary folder's path has to be resolved as
    // well before the two are compared.
    auto real = fs::canonical(dir.Path());
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[0], real / ".forward.json.new") << "the new text, under its temporary name";
    EXPECT_EQ(synced[1], real) << "the folder, once the rename is in it";
    EXPECT_EQ(ForwardRecord::Load(dir.Path())->StoredCount(), 1u);

    ForwardRecord third = next;
    third.attempts = 5;
    // The first sync already fails, with errno set as fsync would set it. Save has to turn that
    // into an exception before it renames, and take its temporary file away.
    EXPECT_THROW(third.Save(dir.Path(), [](int) {
        errno = EIO;
        return -1;
    }),
        std::system_error);
    // The third record had 5 attempts and the one before it 0, so reading 0 shows that the rename
    // was not reached.
    EXPECT_EQ(ForwardRecord::Load(dir.Path())->attempts, 0) << "the old record stays when the new one is not durable";
    EXPECT_FALSE(fs::exists(dir / ".forward.json.new"));
}

// The queue's order is the sequence kept in each record, not the folder
// names' times (a clock set back makes a later set's name sort first).
TEST(ForwardRecordTest, TheQueueFollowsTheSequenceNumbers)
{
    qvtest::TempDir dir;
    // The sequence numbers rise while the dates in the folder names fall, so the two orders are
    // exact opposites. The instance is left unstored even in the forwarded set, so that only the
    // state can tell the sets apart.
    auto set = [&](const std::string& folder, std::uint64_t sequence, ForwardRecord::State state) {
        fs::create_directories(dir / folder);
        ForwardRecord r;
        r.sequence = sequence;
        r.state = state;
        r.instances = { { "1.2." + std::to_string(sequence), false } };
        r.Save(dir / folder);
    };
    set("20261226T100000Z-A", 1, ForwardRecord::State::Waiting);
    set("20261225T100000Z-B", 2, ForwardRecord::State::Waiting);
    set("20261224T100000Z-C", 3, ForwardRecord::State::Parked);
    set("20261223T100000Z-D", 4, ForwardRecord::State::Forwarded);
    set("20261222T100000Z-E", 5, ForwardRecord::State::Waiting);
    // Sequences 1, 2 and 5 remain, since 3 is parked and 4 is forwarded. Sorted by name, the set E
    // would have come first.
    auto waiting = ForwardQueue::Waiting(dir.Path());
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[0].filename(), "20261226T100000Z-A");
    EXPECT_EQ(waiting[1].filename(), "20261225T100000Z-B");
    EXPECT_EQ(waiting[2].filename(), "20261222T100000Z-E");
    // One more than the highest number in the folder, 5. That number belongs to the folder whose
    // name sorts first, so the last name is no help in finding it.
    EXPECT_EQ(ForwardQueue::NextSequence(dir.Path()), 6u);
    auto status = ForwardQueue::Status(dir.Path());
    EXPECT_NE(status.find("3 sets waiting, 1 forwarded, 1 parked"), std::string::npos) << status;
    EXPECT_NE(status.find("oldest waiting: set 20261226T100000Z"), std::string::npos) << status;
    EXPECT_NE(status.find("\nparked: set 20261224T100000Z"), std::string::npos) << status;

    // Put back, it waits again, in its place.
    EXPECT_THROW(ForwardQueue::Retry(dir / "20261226T100000Z-A"), std::invalid_argument) << "not parked";
    // The record keeps its sequence 3 through parking and retry, which puts the set between 2 and
    // 5, at index 2, and not at the end.
    EXPECT_EQ(ForwardQueue::Retry(dir / "20261224T100000Z-C"), "set 20261224T100000Z is back in the forward queue");
    waiting = ForwardQueue::Waiting(dir.Path());
    ASSERT_EQ(waiting.size(), 4u);
    EXPECT_EQ(waiting[2].filename(), "20261224T100000Z-C");
    // The marker lies in the folder that holds the sets, although Retry was given the path of one
    // set.
    EXPECT_TRUE(fs::exists(dir / ForwardQueue::RETRY_FILE)) << "so a running station looks again";
}

// A damaged record is rebuilt from the set's objects, once, the damaged
// one kept aside; instances stay stored only where a readable record said so.
TEST(ForwardRecordTest, ADamagedRecordIsRebuiltFromTheObjects)
{
    const std::string ROOT = "1.2.826.0.1.3680043.10.999";
    for (auto& c : qvtest::RecordDamages()) {
        SCOPED_TRACE(c.label);
        qvtest::TempDir dir;
        auto folder = qvtest::MakeSetFolder(dir.Path(), "20261225T100000Z-A", "A", qvtest::FourPhotos(), ROOT, 7);
        auto record = *ForwardRecord::Load(folder);
        auto uids = qvtest::InstanceUids(folder);
        // One stored instance among four makes a kept flag visible: after a readable damage only
        // index 0 is stored, after an unreadable one none is.
        record.instances[0].second = true;
        record.Save(folder);
        qvtest::Damage(folder, c);
        auto bytes = qvtest::ReadBytes(folder / "forward.json");
        std::string damaged(bytes.begin(), bytes.end());

        // Listed once and given to both calls of Reconcile below, so the second call differs from
        // the first only by the record it finds.
        auto objects = ForwardQueue::Objects(folder);
        ASSERT_EQ(objects.size(), 4u);
        std::string note;
        auto rebuilt = ForwardQueue::Reconcile(folder, objects, note);
        ASSERT_TRUE(rebuilt);
        EXPECT_NE(note.find("rebuilt forward.json of set 20261225T100000Z"), std::string::npos) << note;
        EXPECT_EQ(note.find("Dupont"), std::string::npos);
        ASSERT_EQ(rebuilt->instances.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rebuilt->instances[i].first, uids[i]) << "in instance order, as the files name them";
            EXPECT_EQ(rebuilt->instances[i].second, c.readable && i == 0) << i;
        }
        EXPECT_FALSE(rebuilt->Forwarded());
        // Kept aside as it was, and the new record is what was returned.
        std::vector<fs::path> aside;
        // The test knows only the prefix of the name the damaged record is kept under, so it
        // searches the folder and then insists on a single match.
        for (auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().starts_with(ForwardRecord::DAMAGED_PREFIX))
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        auto kept = qvtest::ReadBytes(aside[0]);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);
        auto saved = qvtest::ReadBytes(folder / "forward.json");
        EXPECT_TRUE(base::Utf8::IsWellFormed(std::string(saved.begin(), saved.end())));
        EXPECT_EQ(ForwardRecord::Load(folder)->instances, rebuilt->instances);
        // Once: the next look finds nothing to say.
        ASSERT_TRUE(ForwardQueue::Reconcile(folder, objects, note));
        // The note still held the message of the first call, so an empty one shows that Reconcile
        // clears it when there is nothing to report.
        EXPECT_EQ(note, "");
    }
    // No object left to build from: nothing to forward.
    qvtest::TempDir empty;
    fs::create_directories(empty / "20261225T100000Z-A");
    empty.Write("20261225T100000Z-A/forward.json", "{");
    std::string note;
    // The record is broken and there are no objects, so the result is empty instead of a record
    // without instances.
    EXPECT_FALSE(ForwardQueue::Reconcile(empty / "20261225T100000Z-A", {}, note));
}

TEST(ForwardRecordTest, StatusNamesTheOldestAndTheLastError)
{
    qvtest::TempDir dir;
    auto set = [&](const std::string& folder, const std::string& name, bool forwarded, const std::string& error,
                   const std::string& when) {
        // The name is written to manifest.json apart from the folder's name. Bob's folder says
        // "Bob", 3 bytes, while the status must count the 9 bytes of "Bob Smith" and show only
        // that count.
        fs::create_directories(dir / folder);
        dir.Write(folder + "/manifest.json", "{\"name\": \"" + name + "\"}");
        ForwardRecord r;
        r.state = forwarded ? ForwardRecord::State::Forwarded : ForwardRecord::State::Waiting;
        r.attempts = error.empty() ? 1 : 2;
        r.lastError = error;
        r.lastAttempt = when;
        r.instances = { { "1.2.3", forwarded }, { "1.2.4", true } };
        r.Save(dir / folder);
    };
    set("20261225T090000Z-Old", "Old", true, "", "2026-12-25T09:00:01Z");
    set("20261225T100000Z-Anne", "Anne", false, "no association: refused", "2026-12-25T10:05:00Z");
    set("20261225T110000Z-Bob", "Bob Smith", false, "status 0xA700", "2026-12-25T11:05:00Z");
    // A folder without a record, which must not be counted as a set.
    fs::create_directories(dir / ".incoming-x");
    // Anne's set is the oldest waiting one and Bob's has the later failed attempt, 11:05 against
    // 10:05, so the two lines name different sets. The parked count is left out when no set is
    // parked.
    EXPECT_EQ(ForwardQueue::Status(dir.Path()),
        "forward queue of " + dir.Path().string() + ": 2 sets waiting, 1 forwarded\n"
        "oldest waiting: set 20261225T100000Z with a name of 4 bytes, 1 of 2 instances stored, 2 attempts, the last at "
        "2026-12-25T10:05:00Z\n"
        "last error: set 20261225T110000Z with a name of 9 bytes at 2026-12-25T11:05:00Z: status 0xA700\n");
    auto waiting = ForwardQueue::Waiting(dir.Path());
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].filename(), "20261225T100000Z-Anne");

    qvtest::TempDir empty;
    EXPECT_EQ(ForwardQueue::Status(empty.Path()), "forward queue of " + empty.Path().string()
            + ": 0 sets waiting, 0 forwarded\noldest waiting: none\nlast error: none\n");
}

TEST(ForwardTargetTest, Parse)
{
    auto t = ForwardTarget::Parse("PACS@pacs.clinic.lan:104");
    EXPECT_EQ(t.calledAet, "PACS");
    EXPECT_EQ(t.host, "pacs.clinic.lan");
    EXPECT_EQ(t.port, 104);
    EXPECT_EQ(ForwardTarget::Parse("A@B@10.0.0.1:11112").calledAet, "A@B") << "the host follows the last @";
    // A port runs from 1 to 65535 with nothing after its digits. An AE title has 1 to 16
    // characters, and the one here has 17; a backslash separates values in DICOM, and a title of
    // spaces alone counts as empty.
    const char* bad[] = { "PACS", "PACS@host", "@host:104", "PACS@:104", "PACS@host:0", "PACS@host:65536",
        "PACS@host:1x", "SEVENTEEN-LETTERS@host:104", "A\\B@host:104", "   @host:104" };
    for (auto* b : bad)
        EXPECT_THROW(ForwardTarget::Parse(b), std::invalid_argument) << b;
}

}
