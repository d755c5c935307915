#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/gfx/Color.h"

namespace engine {

class Texture;

enum class TextAlign { Left, Center, Right };
constexpr const char* TextAlignName(TextAlign a)
{
    return a == TextAlign::Left ? "Left" : a == TextAlign::Center ? "Center" : "Right";
}

// What the UI wants drawn this frame, back to front, in screen pixels with
// the origin bottom-left. The engine never calls a window system; a front
// end renders this list.
struct DrawCommand {
    enum class Kind { Rect, Texture, Text };
    Kind kind { Kind::Rect };
    Rect rect {};               // the axis-aligned box before rotation
    float rotation { 0 };       // degrees, counter-clockwise, about the rect's centre
    bool mirrorX { false };     // textures and text: mirrored left-right within the rect, before the rotation
    Color color { Color::White() }; // fill, tint or text colour (dimmed already when needed)
    std::shared_ptr<const Texture> texture;
    Rect uv { 0, 0, 1, 1 };     // texture rectangle in 0..1, origin bottom-left; a negative extent mirrors
    std::string text;
    float fontSize { 16 };
    TextAlign align { TextAlign::Left };
    Rect clip {};               // width 0: no clipping
    bool caret { false };       // text: an insertion mark follows it (a focused text field), kept in view

    bool operator==(const DrawCommand&) const = default; // textures by identity, not content
};

class DrawList {
public:
    Vec2 screenSize {};
    std::vector<DrawCommand> commands;

    void Clear() { commands.clear(); }
    void AddRect(Rect r, Color c, float rotation = 0)
    {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Rect;
        d.rect = r;
        d.color = c;
        d.rotation = rotation;
        commands.push_back(std::move(d));
    }
    void AddTexture(Rect r, std::shared_ptr<const Texture> t, Rect uv = { 0, 0, 1, 1 }, Color tint = Color::White(), float rotation = 0)
    {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Texture;
        d.rect = r;
        d.texture = std::move(t);
        d.uv = uv;
        d.color = tint;
        d.rotation = rotation;
        commands.push_back(std::move(d));
    }
    void AddText(Rect r, std::string text, float fontSize, Color c, TextAlign align = TextAlign::Left)
    {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Text;
        d.rect = r;
        d.text = std::move(text);
        d.fontSize = fontSize;
        d.color = c;
        d.align = align;
        commands.push_back(std::move(d));
    }
};

}
