#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/PhotoKinds.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/gfx/Texture.h"

namespace engine {
class ImageView;
class SceneObject;
}
class ParameterTranslate;
class SendDataServer;
class ViewBehaviour;

// What the send screen will send: a preview row for each filled photo slot
// of the home screen, in the order the photos go (face, close-up, the two
// retractor views), stacked from the top without gaps, and how many there
// are. Read on enable and every frame, so it never shows a stale set.
class SendSummary : public engine::Component {
public:
    QV_CLONEABLE(SendSummary)

    static constexpr std::size_t KINDS = base::PHOTO_KINDS.size();
    // The share of a photo row its sent mark takes, at the row's foot.
    static constexpr float markShare = 0.4f;

    // Scene values: the home screen's slots, and one preview row per kind
    // in sending order, each with the image that shows the slot's picture.
    std::vector<engine::Ref<ViewBehaviour>> slots;
    std::array<engine::Ref<engine::SceneObject>, KINDS> previews;
    std::array<engine::Ref<engine::ImageView>, KINDS> previewImages;
    engine::Ref<ParameterTranslate> count;
    // The kinds the set lacks, and per row the mark of a photo already sent.
    engine::Ref<ParameterTranslate> missing;
    std::array<engine::Ref<ParameterTranslate>, KINDS> marks;
    engine::Ref<SendDataServer> sender;
    // One line for the whole set (home): the mark of the first marked photo.
    engine::Ref<ParameterTranslate> anyMark;
    float rowHeight { 72 };
    float gap { 8 };

    std::size_t Count() const { return shown_; }

    // "1 photo", "2 photos": the singular form for one photo only; there is
    // never a count of none where a plural is asked for.
    static bool IsPlural(std::size_t n) { return n > 1; }
    // A name cut to at most maxCharacters code points, an ellipsis marking
    // the cut, so that it fits one line of a message.
    static std::string ShortName(std::string_view name, std::size_t maxCharacters);
    // Comma-separated kinds ("GROSPLAN,ECARTEUR2") as the slots name them,
    // in the language the label shows.
    static std::string KindWords(std::string_view kinds, ParameterTranslate& in);

protected:
    void OnEnable() override { Refresh(); }
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();
    engine::ImageView* SlotImage(std::size_t kind) const;

    void RefreshMark(std::size_t kind, const engine::TexturePtr& texture);

    std::array<std::string, KINDS> markShown_ {};
    std::string anyMarkShown_;
    bool anyMarkSet_ { false };
    std::string missingShown_ { "-" };
    std::size_t shown_ { 0 };
    bool counted_ { false };
};
