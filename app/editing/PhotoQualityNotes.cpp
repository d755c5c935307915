/*
 * Keeps one note per slot kind, written when a shot is checked and read back through VerdictOf, on
 * which Warns builds.
 */
#include "app/editing/PhotoQualityNotes.h"

#include "app/slots/ViewBehaviour.h"

namespace {

// Slots with equal TypeView() share one entry; at() throws std::out_of_range for an index past the
// array.
std::size_t Index(const ViewBehaviour& slot) { return std::size_t(slot.TypeView()); }

}

void PhotoQualityNotes::Check(const ViewBehaviour& slot)
{
    const auto& photo = slot.View().Texture();
    Note(slot, photo ? PhotoQuality::Check(*photo) : PhotoVerdict::OK);
}

void PhotoQualityNotes::Note(const ViewBehaviour& slot, PhotoVerdict verdict)
{
    // Replaces the whole entry, so a Keep given to the previous shot doesn't silence this one.
    notes_.at(Index(slot)) = { verdict, false, true };
}

PhotoVerdict PhotoQualityNotes::VerdictOf(const ViewBehaviour& slot) const
{
    const Entry& note = notes_.at(Index(slot));
    // Emptying a slot needn't clear its note: HoldsPhoto() masks it here.
    return note.noted && slot.HoldsPhoto() ? note.verdict : PhotoVerdict::OK;
}

bool PhotoQualityNotes::Warns(const ViewBehaviour& slot) const
{
    return VerdictOf(slot) != PhotoVerdict::OK && !notes_.at(Index(slot)).kept;
}

// Call after Note, which resets the flag; VerdictOf still reports the verdict.
void PhotoQualityNotes::Keep(const ViewBehaviour& slot) { notes_.at(Index(slot)).kept = true; }

const char* PhotoQualityNotes::WarningLabel(PhotoVerdict verdict)
{
    switch (verdict) {
    case PhotoVerdict::OK: return "";
    case PhotoVerdict::UNIFORM: return "QUALITY_UNIFORM";
    case PhotoVerdict::DARK: return "QUALITY_DARK";
    case PhotoVerdict::BRIGHT: return "QUALITY_BRIGHT";
    case PhotoVerdict::BLURRED: return "QUALITY_BLURRED";
    }
    return "";
}
