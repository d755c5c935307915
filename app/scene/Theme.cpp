#include "app/scene/Theme.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

namespace theme {

LayoutRect& Place(SceneObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size)
{
    auto* rect = o.GetComponent<LayoutRect>();
    if (!rect)
        rect = &o.AddComponent<LayoutRect>();
    rect->SetAnchors(anchorMin, anchorMax);
    rect->SetPivot(pivot);
    rect->SetAnchoredPosition(position);
    rect->SetSizeDelta(size);
    return *rect;
}

LayoutRect& Fill(SceneObject& o, float margin)
{
    return Place(o, { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 0, 0 }, { -2 * margin, -2 * margin });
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
    Place(o, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { 200, touch });
    auto& button = o.AddComponent<Button>();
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
    Place(bar, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, 0 }, { 0, headerHeight });
    bar.AddComponent<ImageView>().SetTint(primary);
    auto& title = bar.CreateChild("Title");
    Fill(title, 3 * grid);
    Text(title, titleKey, titleSize, onPrimary, TextAlign::Left);
    return bar;
}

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
    Place(card, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { popUpWidth, 280 });
    auto& cardFill = card.AddComponent<ImageView>();
    cardFill.SetTint(surface);
    cardFill.SetBlocksPointer(true);
    p.card = &card;

    auto& title = card.CreateChild("Title");
    Place(title, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, -3 * grid }, { -6 * grid, 48 });
    p.title = &Text(title, titleKey, 28, ink, TextAlign::Center);

    auto& message = card.CreateChild("Message");
    Place(message, { 0, 1 }, { 1, 1 }, { 0.5f, 1 }, { 0, -10 * grid }, { -6 * grid, 64 });
    p.message = &Text(message, messageKey, bodySize, inkMuted, TextAlign::Center);

    auto& buttons = card.CreateChild("Buttons");
    Place(buttons, { 0, 0 }, { 1, 0 }, { 0.5f, 0 }, { 0, 3 * grid }, { -6 * grid, touch });
    p.buttons = &buttons;
    return p;
}

}
