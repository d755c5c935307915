#include "frontend/LaunchOptions.h"

#include <charconv>
#include <cstdlib>

#include <unistd.h>

namespace frontend {

namespace {

constexpr int maxSide = 16384;

std::optional<int> ParseInt(std::string_view text, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc {} || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

}

const char* LaunchUsage()
{
    return "usage: quorvantelis [--offscreen] [--size WxH] [--frames N] [--out PATH] [--verbose]\n"
           "                    [--camera none|test|auto|NAME]\n"
           "  --offscreen   render without a display and save one frame as PNG\n"
           "                (also chosen when no display is available)\n"
           "  --size WxH    window or frame size in pixels (default 1280x800)\n"
           "  --frames N    frames to run before the offscreen frame is saved (default 3)\n"
           "  --out PATH    where the frame goes as PNG: the offscreen frame, or the window's\n"
           "                last frame when it closes (default for offscreen runs:\n"
           "                ./quorvantelis-frame.png, or $XDG_RUNTIME_DIR when . is read-only)\n"
           "  --verbose     print information lines too (also QV_LOG=info); by default\n"
           "                only warnings and errors are printed\n"
           "  --camera C    none, test (a test pattern, marked on screen), auto (the first\n"
           "                real camera; the default) or the name of a real camera\n";
}

ParsedOptions ParseLaunchOptions(std::span<const std::string_view> args)
{
    LaunchOptions o;
    auto fail = [](std::string message) { return ParsedOptions { std::nullopt, std::move(message) }; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == "--offscreen") {
            o.offscreen = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--size") {
            auto v = value();
            if (!v)
                return fail("--size needs a value such as 1280x800");
            auto x = v->find('x');
            auto w = x == std::string_view::npos ? std::nullopt : ParseInt(v->substr(0, x), 1, maxSide);
            auto h = x == std::string_view::npos ? std::nullopt : ParseInt(v->substr(x + 1), 1, maxSide);
            if (!w || !h)
                return fail("--size wants WxH with each side 1.." + std::to_string(maxSide) + ", not '" + std::string(*v) + "'");
            o.width = *w;
            o.height = *h;
        } else if (a == "--frames") {
            auto v = value();
            auto n = v ? ParseInt(*v, 1, 1000000) : std::nullopt;
            if (!n)
                return fail("--frames wants a whole number of at least 1");
            o.frames = *n;
        } else if (a == "--out") {
            auto v = value();
            if (!v || v->empty())
                return fail("--out needs a path");
            o.out = std::filesystem::path(std::string(*v));
        } else if (a == "--camera") {
            auto v = value();
            if (!v || v->empty())
                return fail("--camera wants none, test, auto or a camera's name");
            o.camera = std::string(*v);
        } else {
            return fail("unknown argument '" + std::string(a) + "'");
        }
    }
    return { o, {} };
}

std::filesystem::path DefaultFramePath()
{
    constexpr const char* name = "quorvantelis-frame.png";
    if (::access(".", W_OK) != 0)
        if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && std::filesystem::path(run).is_absolute())
            return std::filesystem::path(run) / name;
    return std::filesystem::path(".") / name;
}

engine::LogLevel ConsoleThreshold(const LaunchOptions& options, const char* qvLog)
{
    std::string_view level = qvLog ? qvLog : "";
    if (options.verbose || level == "info")
        return engine::LogLevel::Information;
    if (level == "error")
        return engine::LogLevel::Error;
    return engine::LogLevel::Warning;
}

}
