#include "app/scene/MainScene.h"

#include "engine/core/Engine.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"

void BuildMainScene(engine::Engine& engine)
{
    auto& background = engine.CreateObject("Background");
    background.AddComponent<engine::LayoutRect>().Stretch();
    background.AddComponent<engine::ImageView>().SetTint({ 0.93f, 0.94f, 0.95f, 1 });

    auto& title = engine.CreateObject("Title", &background);
    auto& rect = title.AddComponent<engine::LayoutRect>();
    rect.SetAnchors({ 0, 0.5f }, { 1, 0.5f });
    rect.SetSizeDelta({ 0, 80 });
    auto& label = title.AddComponent<engine::Label>("Quorvantelis");
    label.SetFontSize(56);
    label.SetAlignment(engine::TextAlign::Center);
    label.SetTextColor({ 0.12f, 0.22f, 0.35f, 1 });
}
