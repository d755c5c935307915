#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/gfx/Color.h"
#include "engine/ui/DrawList.h"

namespace engine {
class SceneObject;
class LayoutRect;
class Button;
class Label;
}

// One look for every screen: a calm clinical palette with text contrast of
// at least 4.5:1 on its background, spacing on an 8-unit grid, and touch
// targets of at least 48 units (the canvas scales units to the screen).
namespace theme {

inline constexpr engine::Color background { 0.953f, 0.965f, 0.976f, 1 }; // #F3F6F9
inline constexpr engine::Color surface { 1, 1, 1, 1 };
inline constexpr engine::Color primary { 0.043f, 0.369f, 0.494f, 1 };      // #0B5E7E, 7.2:1 with white
inline constexpr engine::Color primarySoft { 0.863f, 0.922f, 0.949f, 1 };  // #DCEBF2, 5.9:1 with primary
inline constexpr engine::Color ink { 0.106f, 0.153f, 0.200f, 1 };          // #1B2733
inline constexpr engine::Color inkMuted { 0.337f, 0.408f, 0.475f, 1 };     // #566879, 5.4:1 on background
inline constexpr engine::Color onPrimary { 1, 1, 1, 1 };
inline constexpr engine::Color danger { 0.702f, 0.149f, 0.118f, 1 };       // #B3261E, 6.5:1 with white
inline constexpr engine::Color success { 0.118f, 0.482f, 0.298f, 1 };      // #1E7B4C, 5.3:1 with white
inline constexpr engine::Color outline { 0.780f, 0.816f, 0.847f, 1 };      // #C7D0D8
inline constexpr engine::Color scrim { 0.05f, 0.08f, 0.11f, 0.6f };        // behind pop-ups

inline constexpr float grid = 8;
inline constexpr float touch = 56;       // buttons; never below 48
inline constexpr float headerHeight = 88;
inline constexpr float titleSize = 34;
inline constexpr float bodySize = 22;
inline constexpr float buttonTextSize = 22;
inline constexpr float captionSize = 18;
inline constexpr float toolTextSize = 20; // five tools across a portrait screen
inline constexpr float popUpWidth = 640;
inline constexpr float popUpHeight = 280;
inline constexpr float popUpTitleSize = 28;
inline constexpr float buttonWidth = 200; // a button's width until it is placed

// The canvas is laid out in units of this resolution, scaled to the screen.
inline constexpr engine::Vec2 referenceResolution { 1280, 800 };

enum class ButtonStyle { Primary, Secondary, Danger, Quiet, Success };

// Points of a rectangle as fractions of it, (0, 0) bottom-left.
inline constexpr engine::Vec2 centre { 0.5f, 0.5f };
inline constexpr engine::Vec2 left { 0, 0.5f };
inline constexpr engine::Vec2 right { 1, 0.5f };
inline constexpr engine::Vec2 top { 0.5f, 1 };
inline constexpr engine::Vec2 bottom { 0.5f, 0 };
inline constexpr engine::Vec2 topLeft { 0, 1 };
inline constexpr engine::Vec2 topRight { 1, 1 };
inline constexpr engine::Vec2 bottomLeft { 0, 0 };
inline constexpr engine::Vec2 bottomRight { 1, 0 };

// Where a control stands in its parent, in LayoutRect terms: the anchors
// in the parent, the control's own pivot, the pivot's offset from the
// anchors, and the size beyond the anchors' span (the size itself where
// both anchors are one point).
struct Placement {
    engine::Vec2 anchorMin { centre };
    engine::Vec2 anchorMax { centre };
    engine::Vec2 pivot { centre };
    engine::Vec2 position {};
    engine::Vec2 size {};
};

// A control of a fixed size whose point `at` (right, topLeft, …) stands
// on the parent's same point, moved by `offset`.
constexpr Placement Pinned(engine::Vec2 at, engine::Vec2 size, engine::Vec2 offset = {})
{
    return { at, at, at, offset, size };
}

// A band across the parent's full width at its top (or bottom), `height`
// tall, `fromEdge` in from that edge and narrower than the parent by
// `inset` on each side.
constexpr Placement TopBand(float height, float fromEdge = 0, float inset = 0)
{
    return { topLeft, topRight, top, { 0, -fromEdge }, { -2 * inset, height } };
}
constexpr Placement BottomBand(float height, float fromEdge = 0, float inset = 0)
{
    return { bottomLeft, bottomRight, bottom, { 0, fromEdge }, { -2 * inset, height } };
}

engine::LayoutRect& Place(engine::SceneObject& o, const Placement& placement);
// A LayoutRect that fills the parent, inset by margin on every side.
engine::LayoutRect& Fill(engine::SceneObject& o, float margin = 0);

// A plain coloured panel.
engine::SceneObject& Panel(engine::SceneObject& parent, std::string name, engine::Color color);

// A label whose text is the translation of labelKey (empty: untranslated text).
engine::Label& Text(engine::SceneObject& o, const std::string& labelKey, float size = bodySize,
    engine::Color color = ink, engine::TextAlign align = engine::TextAlign::Left);

// A button object with a translated caption filling it; place it afterwards.
engine::Button& MakeButton(engine::SceneObject& parent, std::string name, const std::string& labelKey,
    ButtonStyle style = ButtonStyle::Primary);

// The title bar at the top of a screen; controls may be added to its ends.
engine::SceneObject& Header(engine::SceneObject& screen, const std::string& titleKey);

struct PopUp {
    engine::SceneObject* root { nullptr };    // the dimmed backdrop; inactive at first
    engine::SceneObject* card { nullptr };
    engine::Label* title { nullptr };
    engine::Label* message { nullptr };
    engine::SceneObject* buttons { nullptr }; // a row at the card's bottom
};

// A pop-up that dims and blocks what lies behind it, with a titled card.
PopUp MakePopUp(engine::SceneObject& parent, std::string name, const std::string& titleKey,
    const std::string& messageKey);

}
