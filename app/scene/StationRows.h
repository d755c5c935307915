#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/network/Server.h"
#include "app/network/StationRoute.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class SceneObject;
}
class PairingPopUp;

// What each station row says besides the name: "Paired" with a lock for a
// station this tablet paired with, a warning and Pair for one it did not
// (the photos would go unencrypted), a changed identity for one answering
// under a paired name with another key. With requirePaired only paired
// stations get a row.
class StationRows : public engine::Component {
public:
    QV_CLONEABLE(StationRows)

    // A row's measures: the toggle's square takes the row's height at its
    // left, the texts start after it, Pair stands at the right, and a
    // paired row's lock before its status.
    static constexpr float rowHeight = 100;
    static constexpr float textLeft = rowHeight + 16;
    static constexpr float pairWidth = 144;
    static constexpr float lockWidth = 28;

    // Scene values.
    std::string pairedFolder; // empty: beside the settings
    bool requirePaired { false };
    engine::Ref<PairingPopUp> pairing;

    bool Shows(const Server& station) const;
    StationRoute::Kind RouteOf(const Server& station) const;
    // A new row: its status line, lock and Pair as the station is now.
    void Decorate(engine::SceneObject& row, const Server& station);
    // Every row again, after a pairing; the row of the station just paired
    // (by its key) is chosen, as the one to send to.
    void Refresh(const std::optional<secure::Fingerprint>& chosen = std::nullopt);

private:
    void Show(engine::SceneObject& row, const Server& station);

    std::vector<std::pair<engine::Ref<engine::SceneObject>, Server>> rows_;
};
