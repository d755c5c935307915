#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/WalkthroughRoad.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StationRunner.h"
#include "tools/station/PairingWindow.h"
#include "tests/support/TempDir.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Only folders holding a manifest.json count as sets. Their order is unspecified, and a missing
// station folder throws.
std::vector<std::filesystem::path> StoredSets(const std::filesystem::path& station)
{
    std::vector<std::filesystem::path> sets;
    for (const auto& e : std::filesystem::directory_iterator(station))
        if (e.is_directory() && std::filesystem::exists(e.path() / "manifest.json"))
            sets.push_back(e.path());
    return sets;
}

frontend::WalkthroughOptions Small(const std::filesystem::path& dir)
{
    frontend::WalkthroughOptions o;
    o.dir = dir;
    // Smaller frames keep the run quick; the road is the same.
    o.width = 640;
    o.height = 400;
    return o;
}

}

TEST(WalkthroughRoad, TakesEditsAndSendsAWholeSetThatArrivesIntact)
{
    qvtest::TempDir dir;
    std::ostringstream out;
    qvtest::LogCapture logs;
    EXPECT_EQ(frontend::RunWalkthrough(Small(dir.Path()), out), 0) << out.str();

    // What --verbose prints tells the clinic's IT person what happened, in
    // sentences, and never a patient's name.
    for (const char* said : { "Discovery answer from 127.0.0.1", "Station \"Walkthrough station\" at 127.0.0.1 is listed",
             "Message header, the name masked: ", "The send ended: stored" })
        EXPECT_TRUE(logs.Contains(said)) << said;
    for (const char* name : { "Zoë", "Ångström", "Martin Paul" })
        EXPECT_EQ(logs.CountContaining(name), 0u) << name;

    int shots = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        shots += e.path().extension() == ".png";
    EXPECT_GE(shots, 12);
    EXPECT_TRUE(std::filesystem::exists(dir / "01-home.png"));
    auto report = ReadFile(dir / "walkthrough.json");
    EXPECT_NE(report.find("\"steps\""), std::string::npos);
    EXPECT_NE(report.find("\"passed\": true"), std::string::npos);
    EXPECT_EQ(report.find("\"ok\": false"), std::string::npos);
    EXPECT_NE(report.find("\"send_outcome\": \"stored\""), std::string::npos);
    EXPECT_EQ(report.find("\"refusal_reason\""), std::string::npos);
    // In bytes: more than a program with a window's libraries holds, and
    // no more than this process has held by now.
    auto peak = report.find("\"peak_rss_bytes\": ");
    ASSERT_NE(peak, std::string::npos);
    std::uint64_t bytes = std::stoull(report.substr(peak + 18));
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_GT(bytes, std::uint64_t(16) << 20);
    EXPECT_LE(bytes, std::uint64_t(usage.ru_maxrss) * 1024);

    // The set, then the same set again under its own name before Next
    // patient (the question for another name was answered No): the
    // station keeps one copy of the one message.
    auto sets = StoredSets(dir / "station");
    ASSERT_EQ(sets.size(), 1u);
    for (const auto& set : sets)
        for (const char* kind : { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" })
            EXPECT_TRUE(std::filesystem::exists(set / (std::string(kind) + ".jpg"))) << kind;
    for (const char* shot : { "delete-question", "deleted", "uploading", "outcome-stored", "send-sent-mark", "home-sent-mark",
             "send-resend-question", "next-patient" })
        EXPECT_NE(report.find(std::string("-") + shot + ".png"), std::string::npos) << shot;
    EXPECT_NE(out.str().find("Rendered frame: "), std::string::npos);
}

// In the language asked for, every step shows something the one before did
// not: no two screenshots are alike, but for the home of the next patient,
// which is the first home again to the pixel, nothing of the last patient
// left on it.
TEST(WalkthroughRoad, RunsInTheLanguageAskedAndEveryStepShowsSomethingNew)
{
    qvtest::TempDir dir;
    std::ostringstream out;
    auto options = Small(dir.Path());
    options.language = "Portuguese";
    ASSERT_EQ(frontend::RunWalkthrough(options, out), 0) << out.str();
    auto report = ReadFile(dir / "walkthrough.json");
    EXPECT_NE(report.find("\"language\": \"Portuguese\""), std::string::npos);
    EXPECT_NE(report.find("the screens speak Portuguese\", \"ok\": true"), std::string::npos);

    std::vector<std::filesystem::path> shots;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().extension() == ".png")
            shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    ASSERT_GE(shots.size(), 12u);
    std::vector<std::vector<std::uint8_t>> pixels;
    for (const auto& shot : shots) {
        qvtest::PngProbe png(shot);
        std::vector<std::uint8_t> p;
        for (int y = 0; y < png.Height(); ++y)
            for (int x = 0; x < png.Width(); ++x) {
                auto c = png.At(x, y);
                p.insert(p.end(), { c.r, c.g, c.b, c.a });
            }
        pixels.push_back(std::move(p));
    }
    auto name = [&](std::size_t i) { return shots[i].filename().string(); };
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b) {
            bool homeAgain = name(a).ends_with("-home.png") && name(b).ends_with("-next-patient.png");
            if (homeAgain)
                EXPECT_EQ(pixels[a], pixels[b]) << name(b) << " shows something " << name(a) << " did not";
            else
                EXPECT_NE(pixels[a], pixels[b]) << name(a) << " and " << name(b) << " look alike";
        }
}

// A station found the normal way that refuses the set: the run fails and
// says how the press ended, in the station's own word.
TEST(WalkthroughRoad, AnOutsideStationThatRefusesTheSetFailsTheRunAndSaysWhy)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Outside", [](auto& o) { o.maxMessageBytes = 1000; });
    auto options = Small(dir / "walk");
    options.outsideStation = true;
    options.allowUnpaired = true;
    options.values.discoveryAddress = "127.0.0.1";
    options.values.discoveryPort = st.Get().DiscoveryPort();
    options.values.transferPort = std::to_string(st.Get().TransferPort());
    std::ostringstream out;
    EXPECT_EQ(frontend::RunWalkthrough(options, out), 1) << out.str();
    auto report = ReadFile(dir / "walk" / "walkthrough.json");
    EXPECT_NE(report.find("\"send_outcome\": \"refused\""), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("\"refusal_reason\": \"too-large\""), std::string::npos);
    EXPECT_NE(report.find("-outcome-refused.png"), std::string::npos);
}

// An outside station paired with the code it printed: the walkthrough types
// it into the pairing pop-up and the set goes over TLS. A used code does
// not pair, and the run fails saying so.
TEST(WalkthroughRoad, AnOutsideStationPairsWithItsCodeAndTakesTheSetOverTls)
{
    qvtest::TempDir dir;
    qvtest::StationRunner st((dir / "out").string(), "Outside", [](auto& o) { o.acceptUnpaired = false; });
    auto code = station::PairingWindow(dir / "out" / ".station-identity")
                    .Open(st->Identity().KeyFingerprint(), std::chrono::system_clock::now())
                    .Text();
    auto options = Small(dir / "walk");
    options.outsideStation = true;
    options.pairCode = code;
    options.values.discoveryAddress = "127.0.0.1";
    options.values.discoveryPort = st.Get().DiscoveryPort();
    options.values.transferPort = std::to_string(st.Get().TransferPort());
    std::ostringstream out;
    EXPECT_EQ(frontend::RunWalkthrough(options, out), 0) << out.str();
    auto report = ReadFile(dir / "walk" / "walkthrough.json");
    EXPECT_NE(report.find("\"paired\": \"yes\""), std::string::npos);
    EXPECT_NE(report.find("\"transport\": \"tls\""), std::string::npos);
    EXPECT_GE(st->StoredCount(), 1u);

    std::ostringstream again;
    EXPECT_EQ(frontend::RunWalkthrough(options, again), 1) << "a used code pairs no second time";
    report = ReadFile(dir / "walk" / "walkthrough.json");
    EXPECT_NE(report.find("\"paired\": \"no\""), std::string::npos);
}

TEST(WalkthroughRoad, APhotoChangedOnTheWayFailsTheRun)
{
    qvtest::TempDir dir;
    auto options = Small(dir.Path());
    options.beforeCheck = [](const std::filesystem::path& set) {
        auto file = set / "GROSPLAN.jpg";
        auto bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 1000u);
        // Flipping the lowest bit of the middle byte, 0x40 to 0x41 for instance, keeps the length,
        // so only a comparison of contents can notice.
        bytes[bytes.size() / 2] ^= 0x01;
        // The temporary stream closes at the end of this statement, so the changed bytes are in
        // the file before the hook returns.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    std::ostringstream out;
    EXPECT_EQ(frontend::RunWalkthrough(options, out), 1);
    EXPECT_NE(out.str().find("GROSPLAN.jpg is byte for byte"), std::string::npos) << out.str();
    EXPECT_NE(ReadFile(dir / "walkthrough.json").find("\"passed\": false"), std::string::npos);
}

namespace {

// Every file below root whose bytes hold a JPEG start or the text.
std::vector<std::string> Traces(const std::filesystem::path& root, const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        auto bytes = ReadFile(e.path());
        // Both are searched for at any offset, so a photo embedded in a larger file is found too.
        if (bytes.find("\xFF\xD8\xFF") != std::string::npos || bytes.find(text) != std::string::npos)
            found.push_back(e.path().string());
    }
    return found;
}

}

// The application itself never writes a photo or a name: run the real
// program with fresh home, data, config, cache, state, runtime and
// temporary folders, then look for any trace in all of them.
TEST(WalkthroughRoad, LeavesNoPhotoAndNoNameInTheUsersFolders)
{
    qvtest::TempDir root;
    auto home = root / "home";
    auto out = root / "walkthrough"; // the screenshots and the station's set go here, as asked
    std::vector<std::string> env;
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        // HOME is the parent folder itself and the others lie below it, so one recursive search of
        // home covers them all. The walkthrough's own output is a sibling and stays out of that
        // search.
        auto folder = home / name;
        std::filesystem::create_directories(folder);
        env.push_back(std::string(name) + "=" + (std::string(name) == "HOME" ? home : folder).string());
    }
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        // Names are compared with their "=", so HOME= does not match HOMEPAGE=. Skipping replaced
        // names keeps the child from seeing two values for one variable.
        for (const auto& mine : env)
            replaced |= v.substr(0, v.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        if (!replaced)
            env.push_back(v);
    }
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since a growing vector moves its strings.
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    // The program is looked up in the working directory, so the test has to run from the folder
    // that holds it.
    std::string program = (std::filesystem::current_path() / "quorvantelis").string();
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    std::string outArg = out.string();
    std::vector<std::string> args { program, "--walkthrough", outArg, "--size", "640x400" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, not -1, so 0 is the only success.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_FALSE(StoredSets(out / "station").empty()) << "the run sent nothing, so it proves nothing";
    // The name is given as UTF-8 bytes, C3 AB being its last letter. Comparing with an empty list
    // makes a failure print the paths.
    EXPECT_EQ(Traces(home, "Zo\xC3\xAB"), std::vector<std::string> {});
}
