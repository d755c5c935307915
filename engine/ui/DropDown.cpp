/*
 * Keeps a list of items with one chosen index, and paints and hit-tests the list that hangs below
 * the control's box. Whether the list is open is not stored here: the UI system holds the open
 * drop-down, and opening, closing and the arrow all go by it. Drawing and hit-testing share one
 * mapping from rows to items, which leaves out the chosen item, so what is seen and what is picked
 * agree. Changing the items adjusts the choice silently, while SetValue and Pick can notify.
 */
#include "engine/ui/DropDown.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {
constexpr float padding = 6;
constexpr float arrowWidth = 24;
}

void DropDown::SetItems(std::vector<DropDownItem> items)
{
    items_ = std::move(items);
    KeepValueInList();
}

void DropDown::AddItem(DropDownItem item)
{
    items_.push_back(std::move(item));
    KeepValueInList();
}

void DropDown::KeepValueInList()
{
    // A choice past the end falls back to the last item: index 4 becomes 2 when three items
    // remain. Listeners are not told, so callers that depend on the choice must read it again.
    if (items_.empty())
        value_ = -1;
    else if (value_ >= int(items_.size()))
        value_ = int(items_.size()) - 1;
    else if (value_ < 0 && IsStarted())
        value_ = std::clamp(startIndex_, 0, int(items_.size()) - 1); // a list filled after start
}

const DropDownItem& DropDown::Item(int index) const
{
    if (index < 0 || index >= int(items_.size()))
        throw std::out_of_range("Drop-down item " + std::to_string(index) + " of " + std::to_string(items_.size()));
    return items_[std::size_t(index)];
}

int DropDown::IndexOf(std::string_view id) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].identifier == id)
            return int(i);
    return -1;
}

void DropDown::SetValue(int index, Notify notify)
{
    Item(index); // range check
    if (index == value_)
        return;
    value_ = index;
    if (notify == Notify::Yes)
        onSelectionChanged.Invoke(this, value_);
}

void DropDown::OnStart()
{
    if (items_.empty()) {
        value_ = -1;
        return;
    }
    // The clamp lets a start index outside the list land on the nearest end: 9 gives 2 in a list
    // of three.
    value_ = std::clamp(startIndex_, 0, int(items_.size()) - 1);
}

bool DropDown::IsOpen() const { return IsCreated() && GetEngine().Ui().OpenDropDown() == this; }

void DropDown::Open() { GetEngine().Ui().SetOpenDropDown(this); }

void DropDown::Close()
{
    // Another drop-down may be the open one; without this check, disabling this control would shut
    // that one.
    if (IsOpen())
        GetEngine().Ui().SetOpenDropDown(nullptr);
}

void DropDown::OnClick(Vec2)
{
    if (IsOpen())
        Close();
    else
        Open();
}

void DropDown::Pick(int index)
{
    // Closing comes before the listeners run, so one that opens a drop-down does not have it shut
    // again afterwards.
    Close();
    Item(index);
    value_ = index;
    onSelectionChanged.Invoke(this, value_);
}

int DropDown::ItemAt(Vec2 screen) const
{
    auto* r = Layout();
    if (!r || items_.empty())
        return -1;
    Rect box = r->LocalRect();
    if (box.height <= 0)
        return -1;
    Vec2 q = r->ScreenToLocal(screen);
    // Local y grows upward and the list hangs under the box, so a point on the box itself belongs
    // to no item.
    if (q.x < box.x || q.x > box.x + box.width || q.y >= box.y)
        return -1;
    // With box.y at -15 and a height of 30, a point at y -50 lies 35 below, which is row 1; if
    // item 0 is chosen, that row holds item 2.
    int row = int(std::floor((box.y - q.y) / box.height));
    int i = ListedItem(row);
    return i < int(items_.size()) ? i : -1;
}

// With item 1 of three chosen, rows 0 and 1 give items 0 and 2. The result can lie past the end,
// so callers must bound the row or the result.
int DropDown::ListedItem(int row) const
{
    // The chosen item stands in the box; the list holds the others.
    return value_ >= 0 && row >= value_ ? row + 1 : row;
}

void DropDown::Draw(UiPainter& p) const { DrawBox(p); }

void DropDown::DrawBox(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    if (background_.a > 0)
        p.FillRect(*r, box, background_);
    if (value_ >= 0 && value_ < int(items_.size()))
        p.DrawText(*r, { box.x + padding, box.y, box.width - 2 * padding - arrowWidth, box.height },
            items_[std::size_t(value_)].caption, fontSize_, textColor_, TextAlign::Left);
    // The arrow says a list opens here (up while it is open).
    p.DrawText(*r, { box.x + box.width - padding - arrowWidth, box.y, arrowWidth, box.height }, IsOpen() ? "▴" : "▾",
        fontSize_, textColor_, TextAlign::Center);
}

void DropDown::DrawOverlay(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    int rows = int(items_.size()) - (value_ >= 0 && value_ < int(items_.size()) ? 1 : 0);
    float listHeight = float(rows) * box.height;
    // Box and list together, from the last row's bottom edge to the box's top; the frame is built
    // round it.
    Rect card { box.x, box.y - listHeight, box.width, box.height + listHeight };
    if (scrim_.a > 0 && rows > 0) {
        // The screen's corners in the own units; the box stands above it.
        Vec2 screen = GetEngine().Ui().ScreenSize();
        Vec2 a = r->ScreenToLocal({ 0, 0 }), b = r->ScreenToLocal(screen);
        // The transform can swap the order of the two corners, so the minimum and the absolute
        // difference keep the extent positive.
        p.FillRect(*r, { std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y) }, scrim_);
        // The scrim has just covered the box, so it is painted a second time on top.
        DrawBox(p);
    }
    for (int k = 0; k < rows; ++k) {
        auto i = std::size_t(ListedItem(k));
        Rect row { box.x, box.y - float(k + 1) * box.height, box.width, box.height };
        p.FillRect(*r, row, background_);
        p.DrawText(*r, { row.x + padding, row.y, row.width - 2 * padding, row.height }, items_[i].caption, fontSize_,
            textColor_, TextAlign::Left);
    }
    if (border_.a > 0 && rows > 0) {
        float w = borderWidth;
        // The strips lie outside the card, and the top and bottom ones extend by w at both ends to
        // fill the corners.
        p.FillRect(*r, { card.x - w, card.y - w, card.width + 2 * w, w }, border_);
        p.FillRect(*r, { card.x - w, card.y + card.height, card.width + 2 * w, w }, border_);
        p.FillRect(*r, { card.x - w, card.y, w, card.height }, border_);
        p.FillRect(*r, { card.x + card.width, card.y, w, card.height }, border_);
        // The chosen item apart from the choices.
        p.FillRect(*r, { box.x, box.y - w / 2, box.width, w / 2 }, border_);
    }
}

}
