/*
 * Gives each station row its pairing status and keeps it current. Every decision rests on RouteOf,
 * which looks the station up in the paired stations: Shows uses it to filter, Show to set a row's
 * text, colour, lock and Pair button. Decorate remembers a row with a copy of its station, so that
 * Refresh can later redraw it from that copy. The Pair button leads to the pairing pop-up.
 */
#include "app/scene/StationRows.h"

#include "app/network/PairedStations.h"
#include "app/scene/PairingPopUp.h"
#include "app/scene/ParameterTranslate.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"

using namespace engine;

namespace {

SceneObject* Child(SceneObject& parent, const std::string& name)
{
    for (auto& c : parent.Children())
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

}

StationRoute::Kind StationRows::RouteOf(const Server& station) const
{
    // Built anew on each call, so no row relies on a book opened before the last pairing.
    PairedStations book(pairedFolder.empty() ? PairedStations::DefaultFolder() : std::filesystem::path(pairedFolder));
    return StationRoute::For(station, book).kind;
}

bool StationRows::Shows(const Server& station) const
{
    return !requirePaired || RouteOf(station) == StationRoute::Kind::Paired;
}

// Call once per row: a second call would add another click handler and another entry in rows_.
void StationRows::Decorate(SceneObject& row, const Server& station)
{
    std::erase_if(rows_, [](auto& r) { return !r.first; });
    rows_.emplace_back(Ref<SceneObject>(row), station);
    if (auto* pair = Child(row, "Pair"))
        if (auto* button = pair->GetComponent<Button>()) {
            // The handler keeps a Ref, not this, so a click after the component is gone does
            // nothing.
            Ref<StationRows> self(*this);
            button->onClick.Add([self, station] {
                if (auto* rows = self.Get())
                    if (auto* popUp = rows->pairing.Get())
                        popUp->Open(station);
            });
        }
    Show(row, station);
}

void StationRows::Refresh(const std::optional<secure::Fingerprint>& chosen)
{
    // Must come before the loop, which dereferences each row unchecked.
    std::erase_if(rows_, [](auto& r) { return !r.first; });
    for (auto& [row, station] : rows_) {
        Show(*row.Get(), station);
        // Without the test of chosen, a station without a key could match an absent choice.
        if (chosen && station.Key() == chosen)
            if (auto* toggle = row->GetComponent<Toggle>())
                toggle->SetIsOn(true);
    }
}

void StationRows::Show(SceneObject& row, const Server& station)
{
    auto kind = RouteOf(station);
    bool paired = kind == StationRoute::Kind::Paired;
    // A station that gives no key cannot pair: it only gets the warning.
    bool canPair = !paired && station.Key() && station.TlsPort();
    if (auto* status = Child(row, "Status")) {
        const char* label = paired ? "SEND_STATION_PAIRED"
            : kind == StationRoute::Kind::IdentityChanged ? "SEND_STATION_CHANGED"
                                                          : "SEND_STATION_UNPAIRED";
        if (auto* text = status->GetComponent<ParameterTranslate>()) {
            text->CheckLanguage();
            text->Show(label, {}, false);
        }
        if (auto* l = status->GetComponent<Label>())
            l->SetTextColor(paired ? theme::success : theme::danger);
        // The lock stands before "Paired"; the warning takes the room
        // Pair leaves.
        if (auto* rect = status->GetComponent<LayoutRect>()) {
            // Paired: left is 116 + 28 = 144 and the width delta -144 - 8 = -152. Unpaired with
            // Pair showing: 116 and -116 - 160 = -276.
            float left = textLeft + (paired ? lockWidth : 0);
            rect->SetAnchoredPosition({ left, rect->AnchoredPosition().y });
            rect->SetSizeDelta({ -left - (canPair ? pairWidth + 16 : 8), rect->SizeDelta().y });
        }
    }
    if (auto* lock = Child(row, "Lock"))
        lock->SetActive(paired);
    if (auto* pair = Child(row, "Pair"))
        pair->SetActive(canPair);
}
