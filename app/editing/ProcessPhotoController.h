#pragma once

#include <string>
#include <vector>

#include "app/editing/Mode.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextureView.h"
namespace engine {
class Button;
}
class PhotoFlow;
class DragAndDropCropHandle;
class TextTranslate;
class SaveImageCrop;
class UndoRedoState;

// The editing screen: crop with the four handles, brightness or contrast
// with one slider previewing every value from a kept copy, Undo and Redo
// over the edit history, then save the cut photo into its slot or take it
// again. The application controller opens it with Init(); everything else
// is bound to the screen's controls.
//
// A cancel with nothing under way changes nothing, and leaving the photo
// (save, retake, or a new Init) first ends any crop or adjustment under way,
// so no kept copy or snapshot of one photo reaches the next.
class ProcessPhotoController : public engine::Component {
public:
    QV_CLONEABLE(ProcessPhotoController)

    // Scene values.
    engine::TextureView* Image() const { return image.Get(); }
    void SetImage(engine::TextureView* view) { image = engine::Ref<engine::TextureView>(view); }
    engine::Color ColorCrop() const { return colorCrop; }
    void SetColorCrop(engine::Color c) { colorCrop = c; }
    engine::Color ColorValidate() const { return colorValidate; }
    void SetColorValidate(engine::Color c) { colorValidate = c; }
    engine::SceneObject* Tools() const { return tools.Get(); }
    void SetTools(engine::SceneObject* o) { tools = engine::Ref<engine::SceneObject>(o); }
    engine::SceneObject* ToolsVertical() const { return toolsVertical.Get(); }
    void SetToolsVertical(engine::SceneObject* o) { toolsVertical = engine::Ref<engine::SceneObject>(o); }
    // The slider the adjustments use: ending an adjustment from outside its
    // own controls puts it back to 0.
    engine::Slider* ValueSlider() const { return slider.Get(); }
    void SetValueSlider(engine::Slider* s) { slider = engine::Ref<engine::Slider>(s); }
    // Undo and Redo controls: usable only while there is something to undo
    // or redo.
    void SetHistoryButtons(const std::vector<engine::Button*>& undo, const std::vector<engine::Button*>& redo);
    // The title, which names the photo by its slot's kind.
    void SetTitle(TextTranslate* title);

    // The crop frame on the photo image, found on first need.
    SaveImageCrop* ImageCrop();
    // Every crop handle below the photo image, inactive ones too, found on first need.
    std::vector<DragAndDropCropHandle*> Handles();
    Mode CurrentMode() const { return currentMode; }
    // The copy kept while an adjustment is under way, or none.
    const engine::TexturePtr& ImageOriginal() const { return imageOriginal; }
    bool IsCropping() const { return cropping; }
    // Something done to the photo on this screen would be lost by leaving
    // it without saving.
    bool HasEdits() const;

    // Called by the application controller.
    void Init();

    // Bound to the controls.
    void InitCrop();
    void ValidateCrop();
    void CancelCrop();
    void InitProcessBrightness();
    void InitProcessContrast();
    void UpdateValueSlider(engine::Slider& slider);
    void FinishBrightnessContrast(engine::Slider& slider);
    void CancelProcessBrightnessContrast();
    void Undo();
    void Redo();
    // Flips the photo left to right, as one step of the edit history; the
    // crop bounds flip with it, so they mark the same part of the photo.
    void Mirror();
    void SaveModifications();
    void RetakePhoto();

protected:
    void OnUpdate() override;

private:
    PhotoFlow* Controller();
    void UpdateHistoryButtons();
    void ActivateTools();
    void HideHandles();
    void ActivateCropHandles(bool active);
    void InitProcessMode(Mode mode);
    void UndoRedoApplyState(const UndoRedoState* state);
    // Ends a crop or an adjustment under way without keeping anything of it.
    void EndActivities();
    engine::TexturePtr Shown() const;
    void Show(engine::TexturePtr texture);
    void SetMaterialColor(engine::Color c);
    engine::Routine SetUpHandles();

    engine::Ref<engine::TextureView> image;
    // Both are the scene's: it sets them when it builds the editing screen.
    engine::Color colorCrop { engine::Color::Clear() };
    engine::Color colorValidate { engine::Color::Clear() };
    engine::Ref<engine::SceneObject> tools;
    engine::Ref<engine::SceneObject> toolsVertical;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Component> controller;
    engine::TexturePtr imageOriginal;
    engine::Ref<SaveImageCrop> imageCrop;
    Mode currentMode { Mode::NONE };
    std::vector<engine::Ref<DragAndDropCropHandle>> handles;
    bool cropping { false };
    std::vector<engine::Ref<engine::Button>> undoButtons;
    std::vector<engine::Ref<engine::Button>> redoButtons;
    engine::Ref<TextTranslate> title;
};
