/*
 * Builds the home screen: a grid with one tile per entry of SLOT_KINDS, and a bar below it with
 * Reset all and Transfer. BuildHomeScreen makes the tiles first, then the bar, then the two
 * pop-ups, whose click handlers tie the buttons to HomeController. Touching a slot goes straight
 * to Controller::StartTakePhoto, while Delete and Reset all only open a pop-up, and the change
 * happens on its Yes. The delete pop-up is shared, so the slot it concerns is held in
 * HomeController between the two touches.
 */
#include "app/flow/Controller.h"
#include "app/flow/HomeController.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/TypeView.h"
#include "app/slots/ViewBehaviour.h"
#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "lib/ui/TextTranslate.h"

using namespace engine;

namespace {

// The bar holds the reason the transfer waits above its buttons.
constexpr float reasonHeight = 32;
// 104 + 32 = 136: the buttons keep the lower 104 units whether or not the reason is showing.
constexpr float barHeight = 104 + reasonHeight;
// The row is two grid steps taller than Delete, which is itself theme::touch high.
constexpr float captionHeight = theme::touch + 2 * theme::grid;
constexpr float nameHeight = 5 * theme::grid;
constexpr float deleteWidth = 184;
constexpr float answerWidth = 220;    // a pop-up's "no" and "yes"
constexpr float barButtonWidth = 280; // Reset all and Transfer
constexpr float hintHeight = 4 * theme::grid;

// Delete sits in the caption row beside the photo, never on it: a touch on
// the photo opens it, and a slip must not land on Delete.
SceneObject& MakeCross(SceneObject& caption)
{
    // The returned object is stored in the slot by MakeSlot and given its click handler later by
    // BuildDeletePopUp; nothing reacts to it before that.
    auto& cross = caption.CreateChild("Croix");
    theme::Place(cross, theme::Pinned(theme::right, { deleteWidth, theme::touch }, { -theme::grid, 0 }));
    cross.AddComponent<Button>().SetBackgroundColor(theme::danger);
    // The mark, then the word in the room that is left.
    auto& glyph = cross.CreateChild("Glyph");
    theme::Place(glyph,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topLeft, .pivot = theme::left,
            .position = { 1.5f * theme::grid, 0 }, .size = { 4 * theme::grid, 0 } });
    theme::Text(glyph, "", 30, theme::onPrimary, TextAlign::Center).SetText("×");
    auto& text = cross.CreateChild("Caption");
    // The mark spans 1.5 to 5.5 grid steps from the left. This text is 8 steps narrower than the
    // button and ends 1.5 steps short of its right edge, so it starts at 6.5 and leaves one step
    // between the two.
    theme::Place(text,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::right,
            .position = { -1.5f * theme::grid, 0 }, .size = { -8 * theme::grid, 0 } });
    theme::Text(text, "HOME_DELETE", theme::buttonTextSize, theme::onPrimary, TextAlign::Center);
    // Hidden at first, as a newly built slot has no photo to delete.
    cross.SetActive(false);
    return cross;
}

// Builds one tile from the table entry: name row on top, slot in the middle, caption row with
// Delete at the bottom. The component returned sits on the inner "Slot" object, not on the tile,
// so its scene object is the one that carries the Button.
ViewBehaviour& MakeSlot(SceneObject& grid, const SlotKind& spec)
{
    // Anchors count rows from the bottom, the table from the top.
    float col = float(spec.place.column), row = float(SLOT_GRID_ROWS - 1 - spec.place.row);
    // Each cell is an equal fraction of the grid. With 2 rows, for example, table row 0 becomes
    // anchor row 1 and spans 0.5 to 1, the upper half. The negative size below then trims each
    // tile, leaving three grid steps between neighbours.
    constexpr float width = 1.0f / SLOT_GRID_COLUMNS, height = 1.0f / SLOT_GRID_ROWS;
    auto& tile = grid.CreateChild(std::string("Tile") + TypeViewName(spec.type));
    theme::Place(tile,
        theme::Placement { .anchorMin = { col * width, row * height }, .anchorMax = { (col + 1) * width, (row + 1) * height },
            .size = { -3 * theme::grid, -3 * theme::grid } });
    tile.AddComponent<ImageView>().SetTint(theme::surface);

    // The name over the photo, Delete in a row of its own under it.
    auto& nameRow = tile.CreateChild("NameRow");
    theme::Place(nameRow, theme::TopBand(nameHeight));
    auto& name = nameRow.CreateChild("Name");
    theme::Place(name,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight,
            .size = { -4 * theme::grid, 0 } });
    theme::Text(name, spec.labelKey, theme::bodySize, theme::ink, TextAlign::Left);
    auto& caption = tile.CreateChild("Caption");
    theme::Place(caption, theme::BottomBand(captionHeight));

    // The slot itself: its tag is its kind, its image the photo, and the
    // whole of it is the touch target.
    auto& slotObject = tile.CreateChild("Slot");
    slotObject.SetTag(TypeViewName(spec.type));
    // Hung from the top and moved down by the name row, then shortened by both rows, so it ends
    // exactly where the caption row begins. A change to either height must reach both the position
    // and the size.
    theme::Place(slotObject,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::top,
            .position = { 0, -nameHeight }, .size = { -2 * theme::grid, -(nameHeight + captionHeight) } });
    auto& image = slotObject.AddComponent<ImageView>();
    image.SetPreserveAspect(true);
    // No photo yet, so the image stays off and the "Empty" panel fills the slot.
    image.SetEnabled(false);
    slotObject.AddComponent<Button>();

    auto& empty = theme::Panel(slotObject, "Empty", theme::primarySoft);
    auto& plus = empty.CreateChild("Plus");
    // The anchors run along the middle of the panel: the plus stands on that line, and the hint
    // hangs one grid step under it. The orientation text follows directly, at 1 + 4 = 5 steps
    // below the line.
    theme::Place(plus,
        theme::Placement { .anchorMin = theme::left, .anchorMax = theme::right, .pivot = theme::bottom,
            .size = { 0, 72 } });
    theme::Text(plus, "", 64, theme::primary, TextAlign::Center).SetText("+");
    auto& hint = empty.CreateChild("Hint");
    theme::Place(hint,
        theme::Placement { .anchorMin = theme::left, .anchorMax = theme::right, .pivot = theme::top,
            .position = { 0, -theme::grid }, .size = { -2 * theme::grid, hintHeight } });
    theme::Text(hint, "HOME_TOUCH_TO_TAKE", theme::captionSize, theme::primary, TextAlign::Center);
    // How to hold the tablet for this photo; a filled slot shows it itself.
    auto& shape = empty.CreateChild("Shape");
    theme::Place(shape,
        theme::Placement { .anchorMin = theme::left, .anchorMax = theme::right, .pivot = theme::top,
            .position = { 0, -(theme::grid + hintHeight) }, .size = { -2 * theme::grid, hintHeight } });
    theme::Text(shape, spec.isVertical ? "HOME_PORTRAIT" : "HOME_LANDSCAPE", theme::captionSize, theme::inkMuted,
        TextAlign::Center);

    auto& cross = MakeCross(caption);

    auto& slot = slotObject.AddComponent<ViewBehaviour>();
    slot.SetTypeView(spec.type);
    slot.SetIsVertical(spec.isVertical);
    // BuildDeletePopUp reads this back through Croix() without a null check, so it must be set
    // before the slot is handed over.
    slot.SetCroix(&cross);
    slot.SetListObjectsFond({ &empty });
    return slot;
}

// One pop-up for every slot's Delete; it names the photo it would delete.
// No is the default: Escape gives it, and it stands where Delete was not.
void BuildDeletePopUp(SceneObject& home, HomeController& homeController, const std::vector<ViewBehaviour*>& slots)
{
    // The pop-up needs some question when it is made, so it takes the first kind's; each Delete
    // handler replaces it with its own before showing it.
    auto popUp = theme::MakePopUp(home, "DeletePopUp", "HOME_DELETE", SLOT_KINDS[0].deleteQuestionKey);
    auto& no = theme::MakeButton(*popUp.buttons, "No", "HOME_NO", theme::ButtonStyle::Secondary);
    theme::Place(no.GetSceneObject(), theme::Pinned(theme::left, { answerWidth, theme::touch }));
    auto& yes = theme::MakeButton(*popUp.buttons, "Yes", "HOME_YES", theme::ButtonStyle::Danger);
    theme::Place(yes.GetSceneObject(), theme::Pinned(theme::right, { answerWidth, theme::touch }));

    // The handlers run long after this function has returned, so they capture these Ref handles by
    // value and test them before use, rather than holding references to locals.
    Ref<SceneObject> root(popUp.root);
    Ref<TextTranslate> message(popUp.message->GetComponent<TextTranslate>());
    Ref<HomeController> owner(&homeController);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Ref<ViewBehaviour> target(slots[i]);
        std::string key = SlotKindOf(slots[i]->TypeView()).deleteQuestionKey;
        slots[i]->Croix()->GetComponent<Button>()->onClick.Add([root, message, owner, target, key] {
            if (!root || !owner || !target)
                return;
            // The target is recorded before the pop-up shows, because Yes and No are shared by all
            // slots and learn which one is meant only from HomeController.
            owner->SetItemDeleteCurrent(target.Get());
            if (message) {
                message->SetLabel(key);
                // Runs after SetLabel so that it works with this slot's key, and before the pop-up
                // becomes visible.
                message->CheckLanguage();
            }
            root->SetActive(true);
        });
    }
    // Forgets the target as well as closing, so no slot stays marked for deletion after a refusal.
    no.onClick.Add([root, owner] {
        if (root)
            root->SetActive(false);
        if (owner)
            owner->SetItemDeleteCurrent(nullptr);
    });
    yes.onClick.Add([root, owner] {
        if (root)
            root->SetActive(false);
        // ReInitializeItem takes no argument and must run while the target is still set; clearing
        // comes second. With no target, Yes just closes the pop-up.
        if (owner && owner->ItemDeleteCurrent()) {
            owner->ReInitializeItem();
            owner->SetItemDeleteCurrent(nullptr);
        }
    });
}

// Reset all only opens the pop-up; ReInitialize runs on Yes alone. The question is the same every
// time, so unlike the delete pop-up there is no target to record or clear.
void BuildResetPopUp(SceneObject& home, HomeController& homeController, Button& resetButton)
{
    auto popUp = theme::MakePopUp(home, "ResetPopUp", "HOME_RESET_ALL", "HOME_CONFIRM_RESET_ALL");
    auto& no = theme::MakeButton(*popUp.buttons, "No", "HOME_NO", theme::ButtonStyle::Secondary);
    theme::Place(no.GetSceneObject(), theme::Pinned(theme::left, { answerWidth, theme::touch }));
    auto& yes = theme::MakeButton(*popUp.buttons, "Yes", "HOME_YES", theme::ButtonStyle::Danger);
    theme::Place(yes.GetSceneObject(), theme::Pinned(theme::right, { answerWidth, theme::touch }));

    Ref<SceneObject> root(popUp.root);
    Ref<HomeController> target(&homeController);
    resetButton.onClick.Add([root] {
        if (root)
            root->SetActive(true);
    });
    no.onClick.Add([root] {
        if (root)
            root->SetActive(false);
    });
    yes.onClick.Add([root, target] {
        if (root)
            root->SetActive(false);
        if (target)
            target->ReInitialize();
    });
}

}

// Needs refs.canvas set, and fills in refs.home, refs.homeHeader and refs.transferButton for its
// caller.
void BuildHomeScreen(MainSceneRefs& refs)
{
    auto& home = refs.canvas->CreateChild("Home");
    theme::Fill(home);
    refs.home = &home;
    refs.homeHeader = &theme::Header(home, "HOME_TITLE");
    auto& homeController = home.AddComponent<HomeController>();
    // Looked up once, here, so the Controller component must already exist when this runs. Without
    // it the screen is still built, but touching a slot does nothing.
    Ref<Controller> controller(refs.controller ? refs.controller->GetComponent<Controller>() : nullptr);

    auto& grid = home.CreateChild("Slots");
    // Raised by the bar's height and shortened by header, bar and 1.5 grid steps, which puts that
    // last gap just under the header.
    theme::Place(grid,
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::topRight, .pivot = theme::bottom,
            .position = { 0, barHeight },
            .size = { -3 * theme::grid, -(theme::headerHeight + barHeight + 1.5f * theme::grid) } });
    std::vector<ViewBehaviour*> slots;
    for (const auto& kind : SLOT_KINDS) {
        auto& slot = MakeSlot(grid, kind);
        slots.push_back(&slot);
        Ref<ViewBehaviour> target(&slot);
        // The handler keeps its own slot, so the photo taken is tied to the tile that was touched.
        slot.GetSceneObject().GetComponent<Button>()->onClick.Add([controller, target] {
            if (controller && target)
                controller->StartTakePhoto(*target);
        });
    }
    homeController.SetViewsBehaviour(slots);

    auto& bar = home.CreateChild("Actions");
    theme::Place(bar, theme::BottomBand(barHeight, 0, 3 * theme::grid));
    // (136 - 32) / 2 = 52 units up from the bottom: the middle of the part under the reason line.
    // The buttons' pivots are at mid-height, so this centres them there.
    constexpr float buttonsMiddle = (barHeight - reasonHeight) / 2;
    auto& reset = theme::MakeButton(bar, "Reset", "HOME_RESET_ALL", theme::ButtonStyle::Secondary);
    theme::Place(reset.GetSceneObject(),
        theme::Placement { .anchorMin = theme::bottomLeft, .anchorMax = theme::bottomLeft, .pivot = theme::left,
            .position = { 0, buttonsMiddle }, .size = { barButtonWidth, theme::touch } });
    auto& transfer = theme::MakeButton(bar, "Transfer", "HOME_TRANSFER", theme::ButtonStyle::Primary);
    theme::Place(transfer.GetSceneObject(),
        theme::Placement { .anchorMin = theme::bottomRight, .anchorMax = theme::bottomRight, .pivot = theme::right,
            .position = { 0, buttonsMiddle }, .size = { barButtonWidth, theme::touch } });
    // Over the transfer control, right-aligned with it, while it waits.
    auto& reason = bar.CreateChild("TransferReason");
    theme::Place(reason, theme::TopBand(reasonHeight));
    theme::Text(reason, "HOME_TRANSFER_DISABLED", theme::captionSize, theme::inkMuted, TextAlign::Right);
    // Handed out through refs and to HomeController; unlike Reset, it gets no click handler here.
    refs.transferButton = &transfer;
    homeController.SetButtonTransferer(&transfer);
    homeController.SetButtonReinitialiser(&reset);
    homeController.SetTransferReason(&reason);
    BuildResetPopUp(home, homeController, reset);
    // Has to follow the slot loop, since it attaches a handler to the Delete button of every slot
    // in the list.
    BuildDeletePopUp(home, homeController, slots);
}
