/*
 * Drives the undo history through its public calls and checks the returned snapshot, the current
 * index, the number of entries and the kept original after each one. The history is a single
 * shared instance, so each test begins by clearing what an earlier one left. The fixture supplies
 * the image and crop that saving and undoing need, and tiny numbered photos make it visible which
 * picture a snapshot holds. Most rules are written as a table of steps; separate tests cover
 * clean-up requests, texture lifetime and applying a snapshot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/editing/DragAndDropCropHandle.h"
#include "app/editing/SaveImageCrop.h"
#include "app/editing/UndoRedo.h"
#include "engine/device/DeviceServices.h"
#include "engine/gfx/Material.h"
#include "engine/ui/TextureView.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// Photos I0, I1, I2 are 1x1 textures whose red byte is 0, 1, 2; a snapshot
// shows the photo it copied.
TexturePtr Photo(int n)
{
    // The number is stored in one byte, so n must stay within 0 to 255 to be read back by PhotoOf.
    auto t = std::make_shared<Texture>(1, 1);
    t->Data()[0] = std::uint8_t(n);
    return t;
}
// Gives -1 both for a missing snapshot and for one without a texture, so the step table can write
// either as -1.
int PhotoOf(const UndoRedoState* s) { return s && s->Texture() ? int(s->Texture()->Data()[0]) : -1; }

// Builds one object with an image, its material and a crop, and four child handles wired to them.
// The pointers refer to components inside the harness's scene and are valid only as long as h
// lives.
struct History : ::testing::Test {
    History()
    {
        auto& o = h.Create("photo");
        image = &o.AddComponent<TextureView>();
        image->SetMaterial(std::make_shared<Material>());
        crop = &o.AddComponent<SaveImageCrop>();
        // The order is left, right, top, bottom, with MaxY before MinY. SetHandles receives the
        // handles by position, and the tests index the array in the same order.
        const CropHandleType types[] = { CropHandleType::_MinX, CropHandleType::_MaxX, CropHandleType::_MaxY,
            CropHandleType::_MinY };
        for (int i = 0; i < 4; ++i) {
            handles[i] = &h.Create(CropHandleTypeName(types[i]), &o).AddComponent<DragAndDropCropHandle>();
            handles[i]->SetType(types[i]);
            handles[i]->SetImageCrop(image);
        }
        crop->SetHandles(handles[0], handles[1], handles[2], handles[3]);
    }
    UndoRedo& u() { return UndoRedo::Instance(); }
    std::size_t Cleanups() { return h.Device().assets->RequestCount(); }

    qvtest::SceneHarness h;
    TextureView* image { nullptr };
    SaveImageCrop* crop { nullptr };
    DragAndDropCropHandle* handles[4] {};
};

// One step of a sequence and what the history holds after it.
enum class Op { Save, RemoveLast, Clear, Undo, Redo };
// For example, in oneEdit saving I0 makes the index 0. Undo with I1 on screen returns I0, keeps I1
// as the original and moves the index to -1. A second Undo returns nothing. Redo then returns the
// original I1 with the index back at 0, and repeating it gives the same.
struct Step {
    Op op;
    int photo;          // on screen, for Save and Undo
    int returned;       // photo of the returned snapshot, -1 for none
    int currentState;
    int entries;
    int original;       // photo of originalState, -1 for none
};
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// An entry holds the photo as it was before an edit, so the newest picture is in no entry; Undo
// from the newest entry stores it as the original. A new save or a Clear drops that original, and
// a save after an Undo also replaces the entries past the index.
const Sequence sequences[] = {
    { "freshHistoryHasNothingEitherWay",
        { { Op::Undo, 0, -1, -1, 0, -1 }, { Op::Redo, 0, -1, -1, 0, -1 } } },
    { "oneEdit",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Undo, 1, 0, -1, 1, 1 }, { Op::Undo, 1, -1, -1, 1, 1 },
            { Op::Redo, 0, 1, 0, 1, 1 }, { Op::Redo, 0, 1, 0, 1, 1 } } },
    { "twoEdits",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Save, 1, -1, 1, 2, -1 }, { Op::Undo, 2, 1, 0, 2, 2 },
            { Op::Undo, 1, 0, -1, 2, 2 }, { Op::Redo, 0, 1, 1, 2, 2 }, { Op::Redo, 1, 2, 1, 2, 2 } } },
    { "newEditAfterAnUndoDropsTheRedoBranch",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Save, 1, -1, 1, 2, -1 }, { Op::Undo, 2, 1, 0, 2, 2 },
            { Op::Save, 1, -1, 1, 2, -1 }, { Op::Redo, 0, -1, 1, 2, -1 } } },
    { "redoRightAfterASaveHasNothing", { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Redo, 0, -1, 0, 1, -1 } } },
    { "cancellingAnEdit",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Save, 1, -1, 1, 2, -1 }, { Op::RemoveLast, 0, -1, 0, 1, -1 } } },
    { "clearAfterUndo",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Undo, 1, 0, -1, 1, 1 }, { Op::Clear, 0, -1, -1, 0, -1 } } },
    // After a Redo that returned an entry, Undo returns that same entry; at
    // the newest one it snapshots the photo on screen, and I2 is gone.
    { "undoAfterRedoReturnsTheSameEntry",
        { { Op::Save, 0, -1, 0, 1, -1 }, { Op::Save, 1, -1, 1, 2, -1 }, { Op::Undo, 2, 1, 0, 2, 2 },
            { Op::Undo, 1, 0, -1, 2, 2 }, { Op::Redo, 0, 1, 1, 2, 2 }, { Op::Undo, 1, 1, 0, 2, 1 },
            { Op::Redo, 1, 1, 1, 2, 1 } } },
};

class HistorySequence : public History, public ::testing::WithParamInterface<Sequence> { };

TEST_P(HistorySequence, FollowsTheIndexRules)
{
    u().Clear();
    int i = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        // Save, RemoveLast and Clear return no snapshot, so r stays null for them and their rows
        // expect -1.
        const UndoRedoState* r = nullptr;
        switch (s.op) {
        case Op::Save: u().SaveState(Photo(s.photo), *crop); break;
        case Op::RemoveLast: u().RemoveLastState(); break;
        case Op::Clear: u().Clear(); break;
        case Op::Undo: r = u().Undo(Photo(s.photo), *crop); break;
        case Op::Redo: r = u().Redo(); break;
        }
        EXPECT_EQ(PhotoOf(r), s.returned);
        EXPECT_EQ(u().CurrentState(), s.currentState);
        EXPECT_EQ(int(u().StateCount()), s.entries);
        EXPECT_EQ(PhotoOf(u().OriginalState()), s.original);
        // Both flags must follow from the index alone: undo is possible from index 0 up, and redo
        // while an entry lies after the index. With two entries and index 0 both are true.
        EXPECT_EQ(u().CanUndo(), s.currentState >= 0);
        EXPECT_EQ(u().CanRedo(), s.currentState + 1 < s.entries);
    }
}

// The sequence name becomes part of the test name, where GoogleTest does not accept spaces or
// punctuation, so the names are single words.
INSTANTIATE_TEST_SUITE_P(Cases, HistorySequence, ::testing::ValuesIn(sequences),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, RemovingFromAnEmptyHistoryAsksForNoCleanUp)
{
    u().Clear();
    // Counted after Clear, so that a request made by Clear itself does not enter the comparison.
    auto before = Cleanups();
    u().RemoveLastState();
    EXPECT_EQ(Cleanups(), before);
    EXPECT_EQ(u().CurrentState(), -1);
    u().SaveState(Photo(0), *crop);
    u().RemoveLastState();
    EXPECT_EQ(Cleanups(), before + 2) << "the save's pass and the removal's";
}

TEST_F(History, SnapshotsAreCopiesAndRemovedOnesLetTheirTexturesGo)
{
    u().Clear();
    auto photo = Photo(7);
    u().SaveState(photo, *crop);
    // A weak pointer does not keep the texture alive, so it can show whether the history was the
    // last owner. The local photo stays alive to the end; had the history stored it instead of a
    // copy, expired() would be false.
    std::weak_ptr<Texture> snapshot = u().StateAt(0)->Texture();
    EXPECT_NE(snapshot.lock(), photo) << "a copy, so later changes never reach it";
    std::weak_ptr<Texture> original;
    // This Undo starts at the newest entry and so creates the original, the second texture that
    // Clear has to release.
    ASSERT_NE(u().Undo(Photo(8), *crop), nullptr);
    original = u().OriginalState()->Texture();
    u().Clear();
    EXPECT_TRUE(snapshot.expired());
    EXPECT_TRUE(original.expired());
}

TEST_F(History, ApplyShowsTheSnapshotAndSetsTheRatiosWithoutMovingTheHandles)
{
    u().Clear();
    // Four different ratios, so that a mix-up between two sides shows in the material values
    // below.
    handles[0]->SetRatio(0.1f);
    handles[1]->SetRatio(0.9f);
    handles[2]->SetRatio(0.8f); // top
    handles[3]->SetRatio(0.2f); // bottom
    u().SaveState(Photo(3), *crop);
    // Overwrites the ratios after the save, so the values expected below can come only from the
    // snapshot and not from the handles.
    for (auto* hd : handles)
        hd->SetRatio(0.5f);
    // Taken after the ratios were changed, so it is the place the handle must still have after
    // Apply.
    Vec3 where = handles[0]->GetSceneObject().Position();
    const UndoRedoState* s = u().Undo(Photo(4), *crop);
    ASSERT_NE(s, nullptr);
    s->Apply(*image, *crop);
    EXPECT_EQ(image->GetTexture(), s->Texture()) << "the snapshot's texture itself";
    auto* m = image->GetMaterial().get();
    EXPECT_FLOAT_EQ(m->GetFloat("_MinX"), 0.1f);
    EXPECT_FLOAT_EQ(m->GetFloat("_MaxX"), 0.9f);
    EXPECT_FLOAT_EQ(m->GetFloat("_MinY"), 0.2f);
    EXPECT_FLOAT_EQ(m->GetFloat("_MaxY"), 0.8f);
    EXPECT_EQ(handles[0]->GetSceneObject().Position(), where);
}

}
