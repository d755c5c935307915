/*
 * Builds the screens' common controls as scene objects with a LayoutRect and the components they
 * need. Place is the base: Fill goes through it, and the larger builders create a child, position
 * it with one of the two, then add its image, button or text. The returned references and pointers
 * let the caller move or fill the parts afterwards.
 */
#include "app/scene/Theme.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

namespace theme {

// Reuses a LayoutRect already on the object, so calling it again moves the control; this is how a
// button leaves its default spot.
LayoutRect& Place(SceneObject& o, const Placement& p)
{
    auto* rect = o.GetComponent<LayoutRect>();
    if (!rect)
        rect = &o.AddComponent<LayoutRect>();
    rect->SetAnchors(p.anchorMin, p.anchorMax);
    rect->SetPivot(p.pivot);
    rect->SetAnchoredPosition(p.position);
    rect->SetSizeDelta(p.size);
    return *rect;
}

// The pivot stays central, so the size loss splits evenly: a margin of 8 makes the rectangle 16
// smaller each way, 8 per side.
LayoutRect& Fill(SceneObject& o, float margin)
{
    return Place(o, Placement { .anchorMin = bottomLeft, .anchorMax = topRight, .size = { -2 * margin, -2 * margin } });
}

SceneObject& Panel(SceneObject& parent, std::string name, Color color)
{
    auto& o = parent.CreateChild(std::move(name));
    Fill(o);
    o.AddComponent<ImageView>().SetTint(color);
    return o;
}

Label& Text(SceneObject& o, const std::string& labelKey, float size, Color color, TextAlign align)
{
    // A placement made beforehand is kept, so Place or Fill must come first where the text should
    // not cover the whole parent.
    if (!o.GetComponent<LayoutRect>())
        Fill(o);
    auto& label = o.AddComponent<Label>();
    label.SetFontSize(size);
    label.SetTextColor(color);
    label.SetAlignment(align);
    if (!labelKey.empty())
        o.AddComponent<TextTranslate>().SetLabel(labelKey);
    return label;
}

Button& MakeButton(SceneObject& parent, std::string name, const std::string& labelKey, ButtonStyle style)
{
    auto& o = parent.CreateChild(std::move(name));
    Place(o, Pinned(centre, { buttonWidth, touch }));
    auto& button = o.AddComponent<Button>();
    // Danger and Success replace only the fill and keep the onPrimary text set here.
    Color fill = primary;
    Color text = onPrimary;
    switch (style) {
    case ButtonStyle::Primary:
        break;
    case ButtonStyle::Secondary:
        fill = primarySoft;
        text = primary;
        break;
    case ButtonStyle::Danger:
        fill = danger;
        break;
    case ButtonStyle::Quiet:
        fill = Color::Clear();
        text = primary;
        break;
    case ButtonStyle::Success:
        fill = success;
        break;
    }
    button.SetBackgroundColor(fill);
    auto& caption = o.CreateChild("Caption");
    Fill(caption, grid);
    Text(caption, labelKey, buttonTextSize, text, TextAlign::Center);
    return button;
}

SceneObject& Header(SceneObject& screen, const std::string& titleKey)
{
    auto& bar = screen.CreateChild("Header");
    Place(bar, TopBand(headerHeight));
    bar.AddComponent<ImageView>().SetTint(primary);
    auto& title = bar.CreateChild("Title");
    Fill(title, 3 * grid);
    Text(title, titleKey, titleSize, onPrimary, TextAlign::Left);
    return bar;
}

// The root starts inactive and the button row empty; the caller adds buttons and activates the
// root. Measured down the 280-unit card, the title takes 24 to 72, the message 80 to 144 and the
// buttons 200 to 256, so a taller message needs a taller card.
PopUp MakePopUp(SceneObject& parent, std::string name, const std::string& titleKey, const std::string& messageKey)
{
    PopUp p;
    auto& root = parent.CreateChild(std::move(name));
    Fill(root);
    auto& backdrop = root.AddComponent<ImageView>();
    backdrop.SetTint(scrim);
    backdrop.SetBlocksPointer(true);
    root.SetActive(false);
    p.root = &root;

    auto& card = root.CreateChild("Card");
    Place(card, Pinned(centre, { popUpWidth, popUpHeight }));
    auto& cardFill = card.AddComponent<ImageView>();
    cardFill.SetTint(surface);
    cardFill.SetBlocksPointer(true);
    p.card = &card;

    auto& title = card.CreateChild("Title");
    Place(title, TopBand(6 * grid, 3 * grid, 3 * grid));
    p.title = &Text(title, titleKey, popUpTitleSize, ink, TextAlign::Center);

    auto& message = card.CreateChild("Message");
    Place(message, TopBand(8 * grid, 10 * grid, 3 * grid));
    p.message = &Text(message, messageKey, bodySize, inkMuted, TextAlign::Center);

    auto& buttons = card.CreateChild("Buttons");
    Place(buttons, BottomBand(touch, 3 * grid, 3 * grid));
    p.buttons = &buttons;
    return p;
}

}
