#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/ProcessPhotoController.h"
#include "app/editing/SaveImageCrop.h"
#include "app/scene/InsetsOnEnable.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Material.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/KeyShortcut.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

namespace {

// Dark around the photo, so its edges and the crop frame read at a glance.
constexpr Color photoBackdrop { 0.106f, 0.153f, 0.200f, 1 };
// While cropping the part left out is dimmed but still visible; once the
// frame is accepted it nearly disappears into the backdrop.
constexpr Color colorCrop { 0, 0, 0, 0.55f };
constexpr Color colorValidate { 0.106f, 0.153f, 0.200f, 0.9f };

// What − and + and the arrow keys move the slider by.
constexpr float sliderStep = 0.05f;

// "+15%", "−40%", "0%".
std::string SignedPercent(float v)
{
    int p = int(std::lround(v * 100));
    if (p == 0)
        return "0%";
    return (p > 0 ? "+" : "−") + std::to_string(std::abs(p)) + "%";
}

// Large enough for a finger on either side of the photo's edge.
constexpr float handleSize = 88;
constexpr float toolRow = theme::touch + 3 * theme::grid;
constexpr float toolColumn = 240;

DragAndDropCropHandle& MakeHandle(SceneObject& photo, TextureView& image, const char* name, CropHandleType type)
{
    auto& o = photo.CreateChild(name);
    theme::Place(o, theme::Pinned(theme::centre, { handleSize, handleSize }));
    auto& handle = o.AddComponent<DragAndDropCropHandle>();
    handle.SetType(type);
    handle.SetImageCrop(&image);
    // A bar along the photo's edge: white rim, primary core.
    bool sideways = type == CropHandleType::_MinX || type == CropHandleType::_MaxX;
    Vec2 rim = sideways ? Vec2 { 28, 88 } : Vec2 { 88, 28 };
    auto& outer = o.CreateChild("Rim");
    theme::Place(outer, theme::Pinned(theme::centre, rim));
    outer.AddComponent<ImageView>().SetTint(theme::surface);
    auto& core = outer.CreateChild("Core");
    theme::Fill(core, 6);
    core.AddComponent<ImageView>().SetTint(theme::primary);
    o.SetActive(false);
    return handle;
}

// Equal shares of a bar, along x for a row, along y (top first) for a column.
Button& ToolButton(SceneObject& bar, const char* name, const char* label, int index, int count, bool column,
    theme::ButtonStyle style = theme::ButtonStyle::Secondary)
{
    auto& b = theme::MakeButton(bar, name, label, style);
    float a = float(index) / float(count), z = float(index + 1) / float(count);
    auto* r = b.GetSceneObject().GetComponent<LayoutRect>();
    if (column)
        r->SetAnchors({ 0, 1 - z }, { 1, 1 - a });
    else
        r->SetAnchors({ a, 0 }, { z, 1 });
    r->SetSizeDelta({ -theme::grid / 2, -2 * theme::grid });
    r->SetAnchoredPosition({ 0, 0 });
    auto& caption = *b.GetSceneObject().Children().front();
    theme::Fill(caption, theme::grid / 4);
    // Six tools across a portrait screen ("Zuschneiden", "Wiederholen").
    caption.GetComponent<Label>()->SetFontSize(18);
    return b;
}

struct ToolBar {
    SceneObject* root { nullptr };
    Button* crop { nullptr };
    Button* brightness { nullptr };
    Button* contrast { nullptr };
    Button* mirror { nullptr };
    Button* undo { nullptr };
    Button* redo { nullptr };
};

ToolBar MakeToolBar(SceneObject& screen, LayoutRect& photoArea, const char* name, bool column)
{
    ToolBar t;
    auto& bar = screen.CreateChild(name);
    if (column)
        // Between the header and the foot row the slider takes while an
        // adjustment is under way, so that row covers neither photo nor tool.
        theme::Place(bar,
            theme::Placement { .anchorMin = theme::bottomRight, .anchorMax = theme::topRight, .pivot = theme::right,
                .position = { 0, (toolRow - theme::headerHeight) / 2 },
                .size = { toolColumn, -(theme::headerHeight + toolRow) } });
    else
        theme::Place(bar, theme::BottomBand(toolRow));
    // The background also locks the bar (dimmed) while a crop or an
    // adjustment waits for its own confirm or cancel.
    bar.AddComponent<ImageView>().SetTint(theme::surface);
    auto& insets = bar.AddComponent<InsetsOnEnable>();
    insets.SetTarget(&photoArea);
    // The column leaves the foot free too: the adjustment's slider row
    // goes there and must not cover the photo.
    if (column)
        insets.SetInsets(0, toolColumn, toolRow, theme::headerHeight);
    else
        insets.SetInsets(0, 0, toolRow, theme::headerHeight);
    auto& inner = bar.CreateChild("Buttons");
    theme::Fill(inner, theme::grid / 2);
    constexpr int tools = 6;
    t.crop = &ToolButton(inner, "Crop", "EDIT_CROP", 0, tools, column);
    t.brightness = &ToolButton(inner, "Brightness", "EDIT_BRIGHTNESS", 1, tools, column);
    t.contrast = &ToolButton(inner, "Contrast", "EDIT_CONTRAST", 2, tools, column);
    t.mirror = &ToolButton(inner, "Mirror", "EDIT_MIRROR", 3, tools, column);
    t.undo = &ToolButton(inner, "Undo", "EDIT_UNDO", 4, tools, column);
    t.redo = &ToolButton(inner, "Redo", "EDIT_REDO", 5, tools, column);
    bar.SetActive(false);
    t.root = &bar;
    return t;
}

// A bar over the header while a crop or an adjustment is under way: what
// is going on at the left, cancel and confirm at the right.
SceneObject& TaskBar(SceneObject& screen, const char* name, Button*& cancel, Button*& confirm)
{
    // The bar spans the screen so that what goes with the task (the
    // adjustment's slider row at the foot) can be its own child; only the
    // strip over the header is filled and blocks touches.
    auto& bar = screen.CreateChild(name);
    theme::Fill(bar);
    auto& top = bar.CreateChild("Top");
    theme::Place(top, theme::TopBand(theme::headerHeight));
    auto& fill = top.AddComponent<ImageView>();
    fill.SetTint(theme::primary);
    fill.SetBlocksPointer(true);
    constexpr float middle = -theme::headerHeight / 2;
    confirm = &theme::MakeButton(bar, "Confirm", "EDIT_VALIDATE", theme::ButtonStyle::Success);
    theme::Place(confirm->GetSceneObject(),
        theme::Placement { .anchorMin = theme::topRight, .anchorMax = theme::topRight, .pivot = theme::right,
            .position = { -3 * theme::grid, middle }, .size = { 180, theme::touch } });
    cancel = &theme::MakeButton(bar, "Cancel", "EDIT_CANCEL", theme::ButtonStyle::Secondary);
    theme::Place(cancel->GetSceneObject(),
        theme::Placement { .anchorMin = theme::topRight, .anchorMax = theme::topRight, .pivot = theme::right,
            .position = { -(5 * theme::grid + 180), middle }, .size = { 180, theme::touch } });
    bar.SetActive(false);
    return bar;
}

// The title bar: Retake at its start, the photo's name, Save at its end.
// The crop and adjustment bars put Cancel and Confirm at its end, where a
// second tap must not discard the photo, and Save stays at the far end.
struct Header {
    Button* save { nullptr };
    Button* retake { nullptr };
};

Header HeaderSection(SceneObject& screen, ProcessPhotoController& controller)
{
    Header h;
    auto& header = theme::Header(screen, "EDIT_TITLE");
    constexpr float retakeWidth = 200;
    constexpr float saveWidth = 164;
    auto& title = *header.Children().front();
    // Long names ("Wangenhalter-Aufnahme 1") between the two on a portrait screen.
    constexpr float titleStart = 3 * theme::grid + retakeWidth + 3 * theme::grid;
    constexpr float titleEnd = 3 * theme::grid + saveWidth + 3 * theme::grid;
    theme::Place(title,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight,
            .position = { (titleStart - titleEnd) / 2, 0 }, .size = { -(titleStart + titleEnd), 0 } });
    title.GetComponent<Label>()->SetFontSize(23);
    h.save = &theme::MakeButton(header, "Save", "EDIT_SAVE", theme::ButtonStyle::Success);
    theme::Place(h.save->GetSceneObject(),
        theme::Pinned(theme::right, { saveWidth, theme::touch }, { -3 * theme::grid, 0 }));
    h.retake = &theme::MakeButton(header, "Retake", "EDIT_RETAKE", theme::ButtonStyle::Secondary);
    theme::Place(h.retake->GetSceneObject(),
        theme::Pinned(theme::left, { retakeWidth, theme::touch }, { 3 * theme::grid, 0 }));
    controller.SetTitle(title.GetComponent<TextTranslate>());
    return h;
}

// The photo fitted into the room the active tool bar leaves, with the crop
// display and the four handles on it.
LayoutRect& PhotoSection(SceneObject& screen, ProcessPhotoController& controller)
{
    auto& area = screen.CreateChild("PhotoArea");
    auto& areaRect = theme::Fill(area);
    area.AddComponent<ImageView>().SetTint(photoBackdrop);
    auto& frame = area.CreateChild("PhotoFrame");
    // Room for the half of each handle that stands outside the photo.
    theme::Fill(frame, handleSize / 2);
    auto& photo = frame.CreateChild("Photo");
    theme::Fill(photo);
    photo.AddComponent<AspectFitter>().SetMode(AspectMode::FitInParent);
    auto& image = photo.AddComponent<TextureView>();
    image.SetTint(Color::White());
    // One material for the photo and the crop display: the handles write
    // the bounds, the controller the colour.
    auto material = std::make_shared<Material>();
    material->SetName("CropDisplay");
    for (const char* side : { "_MinX", "_MinY" })
        material->SetFloat(side, 0);
    for (const char* side : { "_MaxX", "_MaxY" })
        material->SetFloat(side, 1);
    material->SetMainColor(colorValidate);
    image.SetMaterial(material);
    controller.SetImage(&image);

    auto& left = MakeHandle(photo, image, "ButtonCropLeft", CropHandleType::_MinX);
    auto& right = MakeHandle(photo, image, "ButtonCropRight", CropHandleType::_MaxX);
    auto& bottom = MakeHandle(photo, image, "ButtonCropBottom", CropHandleType::_MinY);
    auto& top = MakeHandle(photo, image, "ButtonCropTop", CropHandleType::_MaxY);
    auto& crop = photo.AddComponent<SaveImageCrop>();
    crop.SetHandles(&left, &right, &top, &bottom);
    return areaRect;
}

// The crop under way: what to do at the left, Cancel and Confirm at the right.
struct CropTask {
    SceneObject* bar { nullptr };
    Button* cancel { nullptr };
    Button* confirm { nullptr };
};

CropTask CropSection(SceneObject& screen)
{
    CropTask c;
    c.bar = &TaskBar(screen, "CropBar", c.cancel, c.confirm);
    auto& hint = c.bar->CreateChild("Hint");
    theme::Place(hint,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topRight, .pivot = theme::left,
            .position = { 3 * theme::grid, -theme::headerHeight / 2 },
            .size = { -(8 * theme::grid + 360), theme::headerHeight } });
    theme::Text(hint, "EDIT_CROP_HINT", theme::bodySize, theme::onPrimary, TextAlign::Left);
    return c;
}

// The adjustment under way: its name in the bar, and the slider with − and
// + and its value in a row of its own at the foot.
struct AdjustTask {
    SceneObject* bar { nullptr };
    Button* cancel { nullptr };
    Button* confirm { nullptr };
    SceneObject* brightnessCaption { nullptr };
    SceneObject* contrastCaption { nullptr };
    Button* less { nullptr };
    Button* more { nullptr };
    Label* value { nullptr };
    Slider* slider { nullptr };
};

AdjustTask AdjustSection(SceneObject& screen, ProcessPhotoController& controller)
{
    AdjustTask a;
    auto& adjustBar = TaskBar(screen, "AdjustBar", a.cancel, a.confirm);
    a.bar = &adjustBar;
    auto& caption = adjustBar.CreateChild("Caption");
    theme::Place(caption,
        theme::Placement { .anchorMin = theme::topLeft, .anchorMax = theme::topLeft, .pivot = theme::left,
            .position = { 3 * theme::grid, -theme::headerHeight / 2 }, .size = { 150, 48 } });
    auto& captionBrightness = caption.CreateChild("Brightness");
    theme::Text(captionBrightness, "EDIT_BRIGHTNESS", theme::bodySize, theme::onPrimary, TextAlign::Left);
    auto& captionContrast = caption.CreateChild("Contrast");
    theme::Text(captionContrast, "EDIT_CONTRAST", theme::bodySize, theme::onPrimary, TextAlign::Left);
    a.brightnessCaption = &captionBrightness;
    a.contrastCaption = &captionContrast;
    // The slider gets the whole width, in a row at the screen's foot over
    // the tools, which are locked while it is used.
    auto& sliderRow = adjustBar.CreateChild("SliderRow");
    theme::Place(sliderRow, theme::BottomBand(toolRow));
    auto& rowFill = sliderRow.AddComponent<ImageView>();
    rowFill.SetTint(theme::surface);
    rowFill.SetBlocksPointer(true);
    constexpr float signWidth = 6 * theme::grid;
    constexpr float valueWidth = 12 * theme::grid;
    auto sign = [&](const char* name, const char* glyph, Vec2 anchor, float x) -> Button& {
        auto& b = theme::MakeButton(adjustBar, name, "", theme::ButtonStyle::Secondary);
        theme::Place(b.GetSceneObject(),
            theme::Placement { .anchorMin = anchor, .anchorMax = anchor, .pivot = { anchor.x, 0.5f },
                .position = { x, toolRow / 2 }, .size = { signWidth, theme::touch } });
        auto& caption = *b.GetSceneObject().Children().front();
        theme::Fill(caption);
        auto* label = caption.GetComponent<Label>();
        label->SetText(glyph);
        label->SetFontSize(34);
        return b;
    };
    a.less = &sign("Less", "−", { 0, 0 }, 2 * theme::grid);
    a.more = &sign("More", "+", { 1, 0 }, -(3 * theme::grid + valueWidth));
    // The value as a signed percentage, beside the slider.
    auto& valueText = adjustBar.CreateChild("Value");
    theme::Place(valueText,
        theme::Placement { .anchorMin = theme::bottomRight, .anchorMax = theme::bottomRight, .pivot = theme::right,
            .position = { -2 * theme::grid, toolRow / 2 }, .size = { valueWidth, toolRow } });
    a.value = &theme::Text(valueText, "", theme::bodySize, theme::ink, TextAlign::Center);
    a.value->SetText("0%");
    auto& track = adjustBar.CreateChild("Slider");
    constexpr float leftEnd = 2 * theme::grid + signWidth + theme::grid;
    constexpr float rightEnd = 3 * theme::grid + valueWidth + signWidth + theme::grid;
    theme::Place(track,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomRight,
            .position = { (leftEnd - rightEnd) / 2, toolRow / 2 }, .size = { -(leftEnd + rightEnd), theme::touch } });
    // The neutral value: the photo as it was.
    auto& zero = track.CreateChild("Zero");
    theme::Place(zero, theme::Placement { .anchorMin = theme::bottom, .anchorMax = theme::top, .size = { 4, 0 } });
    zero.AddComponent<ImageView>().SetTint(theme::ink);
    auto& slider = track.AddComponent<Slider>();
    slider.SetMinValue(-1);
    slider.SetMaxValue(1);
    slider.SetValue(0, Notify::No);
    slider.SetTrackColor(theme::primarySoft);
    slider.SetFillColor(theme::primarySoft);
    slider.SetHandleColor(theme::primary);
    controller.SetValueSlider(&slider);
    a.slider = &slider;
    return a;
}

// Locks the tool bars while a task waits for its confirm or cancel, and
// closes whichever task bar is open.
struct Tasks {
    std::function<void(bool)> lockTools;
    std::function<void()> close;
};

Tasks TaskControl(const ToolBar& row, const ToolBar& column, const CropTask& crop, const AdjustTask& adjust)
{
    Ref<SceneObject> rowRef(*row.root), columnRef(*column.root), cropRef(*crop.bar), adjustRef(*adjust.bar);
    Tasks t;
    t.lockTools = [rowRef, columnRef](bool locked) {
        for (auto* bar : { rowRef.Get(), columnRef.Get() })
            if (bar)
                bar->GetComponent<ImageView>()->SetInteractable(!locked);
    };
    t.close = [cropRef, adjustRef, lock = t.lockTools] {
        if (cropRef)
            cropRef->SetActive(false);
        if (adjustRef)
            adjustRef->SetActive(false);
        lock(false);
    };
    return t;
}

// What each tool of both bars does. The refs keep a binding from reaching
// anything destroyed.
void BindTools(ProcessPhotoController& controller, ToolBar& row, ToolBar& column, const CropTask& crop,
    const AdjustTask& adjust, const Tasks& tasks)
{
    Ref<ProcessPhotoController> ctrl(controller);
    Ref<SceneObject> cropRef(*crop.bar), adjustRef(*adjust.bar);
    Ref<SceneObject> brightRef(*adjust.brightnessCaption), contrastRef(*adjust.contrastCaption);
    Ref<Slider> sliderRef(*adjust.slider);
    auto lockTools = tasks.lockTools;
    auto openCrop = [=] {
        if (!ctrl)
            return;
        ctrl->InitCrop();
        if (!ctrl->IsCropping())
            return;
        cropRef->SetActive(true);
        lockTools(true);
    };
    auto openAdjust = [=](Mode mode) {
        if (!ctrl)
            return;
        // Each adjustment starts from the photo as it is.
        sliderRef->SetValue(0, Notify::No);
        if (mode == Mode::BRIGHTNESS)
            ctrl->InitProcessBrightness();
        else
            ctrl->InitProcessContrast();
        if (!ctrl->ImageOriginal())
            return;
        brightRef->SetActive(mode == Mode::BRIGHTNESS);
        contrastRef->SetActive(mode == Mode::CONTRAST);
        adjustRef->SetActive(true);
        lockTools(true);
    };
    controller.SetHistoryButtons({ row.undo, column.undo }, { row.redo, column.redo });
    for (ToolBar* bar : { &row, &column }) {
        bar->mirror->onClick.Add([ctrl] {
            if (ctrl)
                ctrl->Mirror();
        });
        bar->crop->onClick.Add(openCrop);
        bar->brightness->onClick.Add([=] { openAdjust(Mode::BRIGHTNESS); });
        bar->contrast->onClick.Add([=] { openAdjust(Mode::CONTRAST); });
        bar->undo->onClick.Add([ctrl] {
            if (ctrl)
                ctrl->Undo();
        });
        bar->redo->onClick.Add([ctrl] {
            if (ctrl)
                ctrl->Redo();
        });
    }
}

void BindCrop(ProcessPhotoController& controller, const CropTask& crop, const Tasks& tasks)
{
    Ref<ProcessPhotoController> ctrl(controller);
    auto closeTasks = tasks.close;
    crop.confirm->onClick.Add([=] {
        if (ctrl)
            ctrl->ValidateCrop();
        closeTasks();
    });
    crop.cancel->onClick.Add([=] {
        if (ctrl)
            ctrl->CancelCrop();
        closeTasks();
    });
}

void BindAdjust(ProcessPhotoController& controller, const AdjustTask& adjust, const Tasks& tasks)
{
    Ref<ProcessPhotoController> ctrl(controller);
    Ref<Slider> sliderRef(*adjust.slider);
    auto closeTasks = tasks.close;
    Ref<Label> valueRef(*adjust.value);
    adjust.slider->onValueChanged.Add([ctrl, sliderRef, valueRef](float v) {
        if (valueRef)
            valueRef->SetText(SignedPercent(v));
        if (ctrl && sliderRef)
            ctrl->UpdateValueSlider(*sliderRef);
    });
    // One step of the − and + controls and of the arrow keys.
    auto step = [sliderRef](float by) {
        if (!sliderRef)
            return;
        float v = std::round((sliderRef->Value() + by) / sliderStep) * sliderStep;
        sliderRef->SetValue(std::clamp(v, sliderRef->MinValue(), sliderRef->MaxValue()));
    };
    adjust.less->onClick.Add([step] { step(-sliderStep); });
    adjust.more->onClick.Add([step] { step(sliderStep); });
    adjust.less->GetSceneObject().AddComponent<KeyShortcut>().SetTriggerKey(Key::Left);
    adjust.more->GetSceneObject().AddComponent<KeyShortcut>().SetTriggerKey(Key::Right);
    adjust.confirm->onClick.Add([=] {
        if (ctrl && sliderRef)
            ctrl->FinishBrightnessContrast(*sliderRef);
        closeTasks();
    });
    adjust.cancel->onClick.Add([=] {
        if (ctrl)
            ctrl->CancelProcessBrightnessContrast();
        closeTasks();
    });
}

// Save, and Retake, which asks first when something done here would be lost.
void LeavingSection(SceneObject& screen, ProcessPhotoController& controller, const Header& header, const Tasks& tasks)
{
    Ref<ProcessPhotoController> ctrl(controller);
    auto closeTasks = tasks.close;
    header.save->onClick.Add([=] {
        closeTasks();
        if (ctrl)
            ctrl->SaveModifications();
    });
    auto popUp = theme::MakePopUp(screen, "RetakePopUp", "EDIT_RETAKE", "EDIT_CONFIRM_RETAKE");
    auto& no = theme::MakeButton(*popUp.buttons, "No", "HOME_NO", theme::ButtonStyle::Secondary);
    theme::Place(no.GetSceneObject(), theme::Pinned(theme::left, { 220, theme::touch }));
    auto& yes = theme::MakeButton(*popUp.buttons, "Yes", "HOME_YES", theme::ButtonStyle::Danger);
    theme::Place(yes.GetSceneObject(), theme::Pinned(theme::right, { 220, theme::touch }));
    Ref<SceneObject> popUpRef(*popUp.root);
    auto retakeNow = [=] {
        if (popUpRef)
            popUpRef->SetActive(false);
        closeTasks();
        if (ctrl)
            ctrl->RetakePhoto();
    };
    header.retake->onClick.Add([=] {
        if (ctrl && ctrl->HasEdits() && popUpRef)
            popUpRef->SetActive(true);
        else
            retakeNow();
    });
    yes.onClick.Add(retakeNow);
    no.onClick.Add([popUpRef] {
        if (popUpRef)
            popUpRef->SetActive(false);
    });
}

}

void BuildEditScreen(MainSceneRefs& refs)
{
    auto& screen = refs.canvas->CreateChild("Edit");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.edit = &screen;
    // Dark wherever no bar stands, the foot row a column layout keeps free
    // for the slider included.
    screen.AddComponent<ImageView>().SetTint(photoBackdrop);
    auto& controller = screen.AddComponent<ProcessPhotoController>();
    controller.SetColorCrop(colorCrop);
    controller.SetColorValidate(colorValidate);

    Header header = HeaderSection(screen, controller);
    auto& photoArea = PhotoSection(screen, controller);
    ToolBar row = MakeToolBar(screen, photoArea, "Tools", false);
    ToolBar column = MakeToolBar(screen, photoArea, "ToolsVertical", true);
    controller.SetTools(row.root);
    controller.SetToolsVertical(column.root);
    CropTask crop = CropSection(screen);
    AdjustTask adjust = AdjustSection(screen, controller);

    Tasks tasks = TaskControl(row, column, crop, adjust);
    BindTools(controller, row, column, crop, adjust, tasks);
    BindCrop(controller, crop, tasks);
    BindAdjust(controller, adjust, tasks);
    LeavingSection(screen, controller, header, tasks);
}
