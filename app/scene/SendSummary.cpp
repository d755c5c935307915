#include "app/scene/SendSummary.h"

#include <string>
#include <vector>

#include "app/network/SendDataServer.h"
#include "app/scene/ParameterTranslate.h"
#include "app/slots/SlotKinds.h"
#include "app/slots/ViewBehaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutRect.h"
#include "lib/model/language/LanguageManager.h"

using namespace engine;
using Vardel::Lib::Model::LanguageManager::LanguageManager;

ImageView* SendSummary::SlotImage(std::size_t kind) const
{
    for (auto& slot : slots)
        if (auto* s = slot.Get(); s && std::size_t(s->TypeView()) == kind)
            return s->Image();
    return nullptr;
}

void SendSummary::RefreshMark(std::size_t kind, const TexturePtr& texture)
{
    auto* label = marks[kind].Get();
    if (!label)
        return;
    auto* send = sender.Get();
    auto mark = send && texture ? send->MarkOf(texture) : std::nullopt;
    std::string key = mark ? mark->station + '\n' + mark->time + '\n' + mark->name : std::string();
    if (key == markShown_[kind])
        return;
    markShown_[kind] = key;
    label->GetSceneObject().SetActive(bool(mark));
    // The kind takes the row's upper part above its mark, or stands in the
    // middle of a row without one.
    if (auto* row = label->GetSceneObject().Parent())
        for (auto& child : row->Children())
            if (auto* kindRect = child->Name() == "Kind" ? child->GetComponent<LayoutRect>() : nullptr)
                kindRect->SetAnchorMin({ kindRect->AnchorMin().x, mark ? markShare : 0.0f });
    if (mark)
        label->Show("SEND_SENT_MARK_ROW", { { "time", mark->time } }, false);
}

void SendSummary::Refresh()
{
    std::size_t n = 0;
    std::string lacking;
    std::optional<SendDataServer::SentMark> first;
    // The photos shown, and those among them that went in the stored set.
    std::size_t filled = 0, marked = 0;
    for (std::size_t i = 0; i < previews.size(); ++i) {
        auto* slot = SlotImage(i);
        std::shared_ptr<Picture> picture = slot ? slot->GetPicture() : nullptr;
        if (!picture)
            lacking += (lacking.empty() ? "" : ",") + std::string(TypeViewName(SLOT_KINDS[i].type));
        if (auto* send = sender.Get(); send && picture) {
            ++filled;
            if (auto mark = send->MarkOf(picture->GetTexture())) {
                ++marked;
                if (!first)
                    first = mark;
            }
        }
        RefreshMark(i, picture ? picture->GetTexture() : nullptr);
        auto* row = previews[i].Get();
        if (!row)
            continue;
        if (auto* image = previewImages[i].Get(); image && image->GetPicture() != picture)
            image->SetPicture(picture);
        if (picture) {
            if (auto* rect = row->GetComponent<LayoutRect>())
                rect->SetAnchoredPosition({ rect->AnchoredPosition().x, -float(n) * (rowHeight + gap) });
            ++n;
        }
        if (row->ActiveSelf() != bool(picture))
            row->SetActive(bool(picture));
    }
    if (auto* label = anyMark.Get()) {
        // The line covers only the photos that went: when some shown now did
        // not, it says how many of them did.
        bool some = first && marked < filled;
        std::string key = first ? first->station + '\n' + first->time + '\n' + first->name : std::string();
        if (some)
            key += '\n' + std::to_string(marked) + '/' + std::to_string(filled);
        if (key != anyMarkShown_ || !anyMarkSet_) {
            anyMarkShown_ = key;
            anyMarkSet_ = true;
            label->GetSceneObject().SetActive(bool(first));
            // The count takes room from the names, so the line stays one line.
            std::size_t shown = some ? 16 : 24;
            ParameterTranslate::Parameters values;
            if (first)
                values = { { "station", ShortName(first->station, shown) }, { "time", first->time },
                    { "name", ShortName(first->name, shown) } };
            if (some) {
                values["count"] = std::to_string(marked);
                values["total"] = std::to_string(filled);
                label->Show("SEND_SENT_MARK_SOME", values, IsPlural(marked));
            } else if (first) {
                label->Show("SEND_SENT_MARK", values, false);
            }
        }
    }
    if (auto* label = missing.Get(); label && lacking != missingShown_) {
        missingShown_ = lacking;
        label->GetSceneObject().SetActive(!lacking.empty() && n > 0);
        if (!lacking.empty())
            label->Show("SEND_MISSING", { { "missing", KindWords(lacking, *label) } },
                lacking.find(',') != std::string::npos);
    }
    if (counted_ && n == shown_)
        return;
    shown_ = n;
    counted_ = true;
    if (auto* label = count.Get())
        label->Show(n == 0 ? "SEND_NO_PHOTO" : "SEND_PHOTO_COUNT", { { "count", std::to_string(n) } }, IsPlural(n));
}

std::string SendSummary::ShortName(std::string_view name, std::size_t maxCharacters)
{
    // Code points are counted by their lead bytes, so none is ever split.
    std::size_t characters = 0;
    std::size_t keep = 0; // bytes of the first maxCharacters - 1 code points
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            continue;
        // With maxCharacters 3, "abcd" sets keep to 2 at the third lead byte; the fourth exceeds
        // the limit and the result is "ab" plus the ellipsis.
        if (characters + 1 == maxCharacters)
            keep = i;
        if (++characters > maxCharacters)
            return maxCharacters == 0 ? std::string() : std::string(name.substr(0, keep)) + "\u2026";
    }
    return std::string(name);
}

std::string SendSummary::KindWords(std::string_view kinds, ParameterTranslate& in)
{
    // The language as it is now, also for a label not shown yet.
    in.CheckLanguage();
    std::vector<std::string> words;
    std::string list = "," + std::string(kinds) + ",";
    for (std::size_t i = 0; i < SLOT_KINDS.size(); ++i)
        if (list.find(std::string(",") + TypeViewName(SLOT_KINDS[i].type) + ",") != std::string::npos)
            words.push_back(LanguageManager::STranslate(Vardel::Lib::Utils::ToString(in.Lang()), SLOT_KINDS[i].labelKey));
    // More than two slot names do not fit one line: one per line then.
    std::string joined;
    for (auto& w : words)
        joined += (joined.empty() ? "" : words.size() > 2 ? ",\n" : ", ") + w;
    return joined;
}
