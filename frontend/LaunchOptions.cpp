/*
 * Turns the command line into checked options or one error message, and holds the texts and
 * defaults that go with it. The parser walks the arguments once, checking each value as it is
 * read, and tests which flags may stand together only after the walk, so their order on the line
 * does not matter. It only records what was asked: printing the help or version, opening files and
 * starting a mode are left to the caller. The default frame path and the log threshold are worked
 * out separately, from the environment as well as the options.
 */
#include "frontend/LaunchOptions.h"

#include "app/scene/MainScene.h"
#include "base/Wire.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace frontend {

namespace {

// Largest side --size accepts, in pixels. --test-camera-size has the lower limit below, where 8192
// x 8192 makes 67,108,864 pixels.
constexpr int maxSide = 16384;
// Past 64 megapixels a photo alone outgrows what a tablet holds.
constexpr int maxCameraSide = 8192;

// Reads a whole decimal number within min..max, both included; anything else gives nothing.
std::optional<int> ParseInt(std::string_view text, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "80x" reads 80 but leaves the x and is refused. Empty text, a leading space or plus sign,
    // and a number too large for int come back as an error in ec.
    if (ec != std::errc {} || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// Takes four dotted decimal numbers only, so host names and short forms such as 127.1 are refused.
// The copy into a string is needed because inet_pton wants a terminating zero, which a string_view
// does not promise.
bool IsIPv4(std::string_view text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// What a flag's value cannot be: the next flag.
bool IsFlag(std::string_view a) { return a.starts_with("--") || a == "-h" || a == "-v"; }

}

const char* LaunchModeName(LaunchMode mode)
{
    switch (mode) {
    case LaunchMode::Clinic:
        return "Clinic";
    case LaunchMode::Demo:
        return "Demo";
    case LaunchMode::Walkthrough:
        return "Walkthrough";
    }
    // Reached only by a value that is none of the enumerators. With no default case in the switch,
    // a compiler can warn when a new mode has no name here.
    return "?";
}

// QV_VERSION must be a string literal, since it is joined to its neighbours at compile time.
const char* LaunchVersion() { return "quorvantelis " QV_VERSION "\n"; }

const char* LaunchUsage()
{
    using namespace base::Wire;
    // Built on the first call and kept for the life of the program, so the pointer returned stays
    // valid. The ports and discovery texts come from the constants; the other defaults, such as
    // 1280x800 or the timeouts, are written out by hand and must be changed together with the
    // values they describe.
    static const std::string usage = "usage: quorvantelis [--demo | --walkthrough DIR [--outside-station\n"
           "                    [--pair-code CODE | --allow-unpaired]]] [--offscreen]\n"
           "                    [--size WxH] [--frames N] [--out PATH] [--verbose]\n"
           "                    [--camera none|test|auto|NAME] [--test-camera-size WxH]\n"
           "                    [--language fr|en|de|es|it|pt]\n"
           "                    [installation values]\n"
           "Modes:\n"
           "  (none)        the clinic application: real cameras, stations found on the network\n"
           "  --demo        the test camera where no real one exists (marked TEST CAMERA), and a\n"
           "                station built in on this computer; nothing is sent to the network\n"
           "  --walkthrough DIR\n"
           "                offscreen: take, edit and send a whole set through the real controls,\n"
           "                saving a screenshot per step and walkthrough.json into DIR; exits 0\n"
           "                only on the station's stored verdict with the SHA-256 of what was sent\n"
           "  --outside-station\n"
           "                with --walkthrough: send to a station found on the discovery address\n"
           "                instead of the built-in one; it pairs with --pair-code CODE (what\n"
           "                quorvantelis-station --pair printed) or, with --allow-unpaired,\n"
           "                sends unencrypted, answering Yes when asked\n"

           "  --keep-demo-sets\n"
           "                with --demo: keep the sets the built-in station received (they hold the\n"
           "                photos and names sent); by default its folder is removed at the end\n"
           "Window and frames:\n"
           "  --offscreen   render without a display and save one frame as PNG\n"
           "                (also chosen when no display is available)\n"
           "  --size WxH    window or frame size in pixels (default 1280x800)\n"
           "  --frames N    frames to run before the offscreen frame is saved (default 3)\n"
           "  --out PATH    where the frame goes as PNG: the offscreen frame, or the window's\n"
           "                last frame when it closes (default for offscreen runs:\n"
           "                ./quorvantelis-frame.png, or $XDG_RUNTIME_DIR when . is read-only)\n"
           "  --verbose     print information lines too (also QV_LOG=info); by default\n"
           "                only warnings and errors are printed\n"
           "  --language L  start in this language (fr, en, de, es, it or pt) and keep it as the\n"
           "                chosen one; the walkthrough keeps it for its run only (default\n"
           "                English there)\n"
           "  --camera C    none, test (a test pattern, marked on screen), auto (the first\n"
           "                real camera; the default) or the name of a real camera\n"
           "  --test-camera-size WxH\n"
           "                the size of the test camera's photos, such as 4032x3024 (by default\n"
           "                the mode nearest to what the capture asks for)\n"
           "Installation values (the station's defaults):\n"
           "  --discovery-address A      where the discovery request goes (255.255.255.255)\n"
           "  --discovery-port N         its UDP port (" + std::to_string(DEFAULT_DISCOVERY_PORT) + ")\n"
           "  --transfer-port N          the stations' TCP port (" + std::to_string(DEFAULT_TRANSFER_PORT) + ")\n"
           "  --discovery-request TEXT   the request (" + std::string(DEFAULT_DISCOVERY_REQUEST) + ")\n"
           "  --discovery-answer-prefix TEXT\n"
           "                             what a station's answer begins with (" + std::string(DEFAULT_DISCOVERY_ANSWER_PREFIX) + ")\n"
           "  --send-timeout SECONDS     how long a transfer may go without the station taking\n"
           "                             a byte before it is cut and not sent (3)\n"
           "  --confirm-timeout SECONDS  how long to wait for the station's verdict after the\n"
           "                             last byte before the set counts as not confirmed (10)\n"
           "  --require-paired           list only the stations this tablet is paired with\n"
           "  --device-name NAME         this tablet's name at the stations it pairs with\n"
           "                             (default: the host name)\n"
           "Photo check:\n"
           "  --photo-quality FILE...\n"
           "                prints for each JPEG or PNG photo 'FILE: ok', or blurred, dark,\n"
           "                bright or uniform, as the editing screen warns; the measures too\n"
           "                with --verbose. Exit status 2 when a file cannot be read\n"
           "Other:\n"
           "  --help, -h    this text\n"
           "  --version     the version\n";
    return usage.c_str();
}

// args must not include the program name, which would be refused as an unknown argument. The first
// error ends the parse. A flag given twice keeps its last value, except that --photo-quality adds
// to its list. --help and --version are only noted, so a mistake elsewhere on the line still
// fails.
ParsedOptions ParseLaunchOptions(std::span<const std::string_view> args)
{
    LaunchOptions o;
    // A failure carries a message and no options; success, at the end, carries options and an
    // empty message.
    auto fail = [](std::string message) { return ParsedOptions { std::nullopt, std::move(message) }; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // Fetches the current flag's value and moves i onto it, so the loop's own ++i then skips
        // it. With "--frames 5 --demo", i goes from 0 to 1 here and the loop continues at --demo.
        // When the value is missing or looks like a flag, i stays put. An empty argument counts as
        // a value, which is why several callers test for empty as well.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size() || IsFlag(args[i + 1]))
                return std::nullopt;
            return args[++i];
        };
        if (a == "--offscreen") {
            o.offscreen = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--demo") {
            // Checked here and under --walkthrough rather than after the loop: o.mode holds a
            // single mode, so the later flag would overwrite the earlier one without a trace.
            if (o.mode == LaunchMode::Walkthrough)
                return fail("--demo and --walkthrough are two different modes; choose one");
            o.mode = LaunchMode::Demo;
        } else if (a == "--walkthrough") {
            if (o.mode == LaunchMode::Demo)
                return fail("--demo and --walkthrough are two different modes; choose one");
            auto v = value();
            if (!v || v->empty())
                return fail("--walkthrough needs the folder for its screenshots");
            o.mode = LaunchMode::Walkthrough;
            o.walkthroughDir = std::filesystem::path(std::string(*v));
        } else if (a == "--outside-station") {
            o.outsideStation = true;
        } else if (a == "--pair-code") {
            auto v = value();
            if (!v || v->empty())
                return fail("--pair-code needs the code the station printed");
            o.pairCode = std::string(*v);
        } else if (a == "--allow-unpaired") {
            o.allowUnpaired = true;
        } else if (a == "--keep-demo-sets") {
            o.keepDemoSets = true;
        } else if (a == "--discovery-address") {
            auto v = value();
            if (!v || !IsIPv4(*v))
                return fail("--discovery-address wants an IPv4 address such as 255.255.255.255");
            o.values.discoveryAddress = std::string(*v);
            // Lets the caller tell an address typed by the user from the default, even when the
            // two are equal.
            o.discoveryAddressGiven = true;
        } else if (a == "--discovery-port" || a == "--transfer-port") {
            auto v = value();
            // Port 0 is refused. The transfer port is kept as text, and writing it back from the
            // number drops leading zeros: "07200" becomes "7200".
            auto n = v ? ParseInt(*v, 1, 65535) : std::nullopt;
            if (!n)
                return fail(std::string(a) + " wants a port number from 1 to 65535");
            if (a == "--discovery-port")
                o.values.discoveryPort = *n;
            else
                o.values.transferPort = std::to_string(*n);
        } else if (a == "--discovery-request" || a == "--discovery-answer-prefix") {
            auto v = value();
            // DiscoveryTextProblem describes what is wrong, so an empty result means the text is
            // accepted. The request goes to dataSend and the prefix to dataBegin, the two fields
            // from which the built-in station takes its own texts.
            if (!v || !base::Wire::DiscoveryTextProblem(*v).empty())
                return fail(std::string(a) + " wants 1 to " + std::to_string(base::Wire::MAX_DISCOVERY_TEXT_BYTES)
                    + " bytes of printable UTF-8 without ';'");
            (a == "--discovery-request" ? o.values.dataSend : o.values.dataBegin) = std::string(*v);
        } else if (a == "--send-timeout") {
            auto v = value();
            // Whole seconds only: "1.5" stops at the point and is refused.
            auto n = v ? ParseInt(*v, 1, 3600) : std::nullopt;
            if (!n)
                return fail("--send-timeout wants a whole number of seconds from 1 to 3600");
            o.values.sendTimeout = float(*n);
        } else if (a == "--require-paired") {
            o.values.requirePaired = true;
        } else if (a == "--device-name") {
            auto v = value();
            // The limit counts bytes, not characters: a name made of two-byte letters such as é
            // has room for 32.
            if (!v || v->empty() || v->size() > 64 || !base::Wire::DiscoveryTextProblem(*v).empty())
                return fail("--device-name wants 1 to 64 bytes of printable UTF-8 without ';'");
            o.values.deviceName = std::string(*v);
        } else if (a == "--confirm-timeout") {
            auto v = value();
            auto n = v ? ParseInt(*v, 1, 3600) : std::nullopt;
            if (!n)
                return fail("--confirm-timeout wants a whole number of seconds from 1 to 3600");
            o.values.confirmTimeout = float(*n);
        } else if (a == "--size" || a == "--test-camera-size") {
            // Both size flags share this branch; camera chooses the limit, the example in the
            // message and the pair of fields to fill.
            bool camera = a == "--test-camera-size";
            int most = camera ? maxCameraSide : maxSide;
            auto v = value();
            if (!v)
                return fail(std::string(a) + " needs a value such as " + (camera ? "4032x3024" : "1280x800"));
            // Splits at the first lower-case x, so "1280x800x2" fails on the height "800x2". The
            // npos tests matter: for "1280" alone, substr(0, npos) is the whole text, and npos + 1
            // wraps to 0 and gives the whole text again, so it would pass as 1280x1280.
            auto x = v->find('x');
            auto w = x == std::string_view::npos ? std::nullopt : ParseInt(v->substr(0, x), 1, most);
            auto h = x == std::string_view::npos ? std::nullopt : ParseInt(v->substr(x + 1), 1, most);
            if (!w || !h)
                return fail(std::string(a) + " wants WxH with each side 1.." + std::to_string(most) + ", not '" + std::string(*v) + "'");
            (camera ? o.testCameraWidth : o.width) = *w;
            (camera ? o.testCameraHeight : o.height) = *h;
        } else if (a == "--frames") {
            auto v = value();
            auto n = v ? ParseInt(*v, 1, 1000000) : std::nullopt;
            if (!n)
                return fail("--frames wants a whole number of at least 1");
            o.frames = *n;
        } else if (a == "--out") {
            // Only an empty path is refused here; whether it can be written shows when the frame
            // is saved.
            auto v = value();
            if (!v || v->empty())
                return fail("--out needs a path");
            o.out = std::filesystem::path(std::string(*v));
        } else if (a == "--photo-quality") {
            o.photoQuality = true;
            // Every file up to the next flag (./--name for a file named like one).
            while (i + 1 < args.size() && !IsFlag(args[i + 1])) {
                // Moves i along with each file, so "a.jpg b.png --verbose" takes two files and
                // leaves --verbose to the outer loop.
                std::string_view file = args[++i];
                if (file.empty())
                    return fail("--photo-quality was given an empty file name");
                o.photoQualityFiles.emplace_back(std::string(file));
            }
            if (o.photoQualityFiles.empty())
                return fail("--photo-quality needs at least one JPEG or PNG file");
        } else if (a == "--language") {
            auto v = value();
            // A missing value becomes an empty name, so the one test below covers it together with
            // a language that is not offered. What is stored is the name OfferedLanguageFor
            // returns, not the text as typed.
            auto name = v ? OfferedLanguageFor(*v) : std::string_view {};
            if (name.empty())
                return fail("--language wants one of fr, en, de, es, it, pt");
            o.language = std::string(name);
        } else if (a == "--camera") {
            auto v = value();
            // A camera's name cannot be checked at this point, so any text that is not empty
            // passes.
            if (!v || v->empty())
                return fail("--camera wants none, test, auto or a camera's name");
            o.values.camera = std::string(*v);
            // Sets an explicit "--camera auto" apart from no --camera at all.
            o.cameraGiven = true;
        } else {
            // Stray words end up here too, since no option takes a bare argument except the files
            // after --photo-quality.
            return fail("unknown argument '" + std::string(a) + "'");
        }
    }
    // From here on the flags are checked against each other. Past this test, outsideStation
    // implies the walkthrough mode, so the pairing checks below need to look only at
    // outsideStation.
    if (o.outsideStation && o.mode != LaunchMode::Walkthrough)
        return fail("--outside-station goes with --walkthrough");
    if ((!o.pairCode.empty() || o.allowUnpaired) && !o.outsideStation)
        return fail("--pair-code and --allow-unpaired go with --walkthrough DIR --outside-station");
    if (!o.pairCode.empty() && o.allowUnpaired)
        return fail("--pair-code and --allow-unpaired are two different roads; choose one");
    // Together with the test above, this leaves an outside station with exactly one of the two: a
    // code or leave to send unpaired.
    if (o.outsideStation && o.pairCode.empty() && !o.allowUnpaired)
        return fail("--outside-station wants --pair-code CODE or --allow-unpaired");
    if (o.keepDemoSets && o.mode != LaunchMode::Demo)
        return fail("--keep-demo-sets goes with --demo");
    // Clinic is the mode when neither --demo nor --walkthrough was given. Other flags, such as
    // --verbose, may still accompany the photo check.
    if (o.photoQuality && o.mode != LaunchMode::Clinic)
        return fail("--photo-quality checks files; it goes with no mode");
    return { o, {} };
}

// Gives the current folder unless it is not writable and XDG_RUNTIME_DIR holds an absolute path:
// with /run/user/1000 there, the result is /run/user/1000/quorvantelis-frame.png. A relative value
// is passed over, as it would lead back below the folder just found unwritable. The ./ path is
// relative, so it follows any later change of the working folder.
std::filesystem::path DefaultFramePath()
{
    constexpr const char* name = "quorvantelis-frame.png";
    if (::access(".", W_OK) != 0)
        if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && std::filesystem::path(run).is_absolute())
            return std::filesystem::path(run) / name;
    return std::filesystem::path(".") / name;
}

// --verbose wins over qvLog, even over "error". The words must match exactly; anything else,
// "INFO" included, gives the Warning default.
engine::LogLevel ConsoleThreshold(const LaunchOptions& options, const char* qvLog)
{
    // qvLog may be null, as getenv returns for an unset variable, and a string_view must not be
    // built from a null pointer.
    std::string_view level = qvLog ? qvLog : "";
    if (options.verbose || level == "info")
        return engine::LogLevel::Information;
    if (level == "error")
        return engine::LogLevel::Error;
    return engine::LogLevel::Warning;
}

}
