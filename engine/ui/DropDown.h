#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/Color.h"
#include "engine/ui/Listeners.h"
#include "engine/ui/UiElement.h"

namespace engine {

struct DropDownItem {
    std::string identifier;
    std::string caption;
};

// A drop-down list: shows the selected item's caption; a click opens the
// list below it and a click on an item picks that item. The start item is
// applied, without notification, when the control builds its list at start
// (or when a list empty at start gets its first items).
class DropDown : public UiElement {
public:
    QV_CLONEABLE(DropDown)

    const std::vector<DropDownItem>& Items() const { return items_; }
    void SetItems(std::vector<DropDownItem> items);
    void AddItem(DropDownItem item);
    const DropDownItem& Item(int index) const; // std::out_of_range outside the list
    // The first item whose identifier equals id, or -1.
    int IndexOf(std::string_view id) const;

    int StartItemIndex() const { return startIndex_; }
    void SetStartItemIndex(int index) { startIndex_ = index; }

    // The selected index; -1 while there are no items.
    int Value() const { return value_; }
    // std::out_of_range for an index outside the items; notifies on a change.
    void SetValue(int index, Notify notify = Notify::Yes);

    bool IsOpen() const;
    void Open();
    void Close();

    // The selected index, after a pick in the list (also of the item already
    // selected) or a change through SetValue.
    Listeners<int> onSelectionChanged;

    float FontSize() const { return fontSize_; }
    void SetFontSize(float s) { fontSize_ = s; }
    Color TextColor() const { return textColor_; }
    void SetTextColor(Color c) { textColor_ = c; }
    Color BackgroundColor() const { return background_; }
    void SetBackgroundColor(Color c) { background_ = c; }
    // The open list's frame, round the box and the list; none while
    // transparent.
    Color BorderColor() const { return border_; }
    void SetBorderColor(Color c) { border_ = c; }
    static constexpr float borderWidth = 2;
    // Laid over the whole screen beneath the open list, so that whatever the
    // list leaves uncovered reads as lying behind it; none while transparent.
    Color ScrimColor() const { return scrim_; }
    void SetScrimColor(Color c) { scrim_ = c; }
    Color SelectedItemColor() const { return selected_; }
    void SetSelectedItemColor(Color c) { selected_ = c; }

    bool ReceivesPointer() const override { return true; }

    // The item of the open list under a screen point, or -1.
    int ItemAt(Vec2 screen) const;
    // What a click on an item of the open list does.
    void Pick(int index);

protected:
    void OnStart() override;
    void OnDisable() override { Close(); }
    void Draw(UiPainter&) const override;
    void DrawOverlay(UiPainter&) const override;
    void OnClick(Vec2) override;

private:
    void KeepValueInList();
    void DrawBox(UiPainter&) const;
    // The item on a row of the open list, which leaves out the chosen one.
    int ListedItem(int row) const;

    std::vector<DropDownItem> items_;
    int startIndex_ { 0 };
    int value_ { -1 };
    float fontSize_ { 16 };
    Color textColor_ { Color::Black() };
    Color background_ { Color::White() };
    Color selected_ { 0.8f, 0.88f, 1, 1 };
    Color border_ { 0, 0, 0, 0 };
    Color scrim_ { 0, 0, 0, 0 };
};

}
