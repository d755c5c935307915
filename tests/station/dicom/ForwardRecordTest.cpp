#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/station/dicom/DicomFixtures.h"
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
    r.lastError = "no association: \"refused\"\n\xFF";
    r.lastAttempt = "2026-12-25T12:00:00Z";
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
    EXPECT_FALSE(fs::exists(dir / ".forward.json.new"));
    auto text = qvtest::ReadBytes(dir / "forward.json");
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
    };
    for (auto* text : bad)
        EXPECT_FALSE(ForwardRecord::FromJson(text)) << text;
    auto ok = ForwardRecord::FromJson("{\"state\":\"forwarded\",\"attempts\":2,\"instances\":{\"1.2\":\"stored\"}}");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->Forwarded());
}

TEST(ForwardRecordTest, StatusNamesTheOldestAndTheLastError)
{
    qvtest::TempDir dir;
    auto set = [&](const std::string& folder, const std::string& name, bool forwarded, const std::string& error,
                   const std::string& when) {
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
    fs::create_directories(dir / ".incoming-x");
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
    const char* bad[] = { "PACS", "PACS@host", "@host:104", "PACS@:104", "PACS@host:0", "PACS@host:65536",
        "PACS@host:1x", "SEVENTEEN-LETTERS@host:104", "A\\B@host:104", "   @host:104" };
    for (auto* b : bad)
        EXPECT_THROW(ForwardTarget::Parse(b), std::invalid_argument) << b;
}

}
