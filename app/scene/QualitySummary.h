#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/PhotoKinds.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class ParameterTranslate;
class PhotoQualityNotes;
class ViewBehaviour;

// One line for the send screen: how many of the photos to be sent the
// check warned about ("1 photo may be blurred"). It never stops Send.
// Read on enable and every frame.
class QualitySummary : public engine::Component {
public:
    QV_CLONEABLE(QualitySummary)

    // Scene values.
    engine::Ref<PhotoQualityNotes> notes;
    std::array<engine::Ref<ViewBehaviour>, base::PHOTO_KINDS.size()> slots;
    // On an object of its own that shows only when there is a warning.
    engine::Ref<ParameterTranslate> text;

    // The photos warned about, and the label that words them: the verdict's
    // own when all share one, a general one otherwise.
    std::size_t Count() const { return count_; }
    const std::string& LabelShown() const { return label_; }

protected:
    void OnEnable() override { Refresh(); }
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();

    std::size_t count_ { 0 };
    std::string label_;
    bool set_ { false };
};
