/*
 * Draws the text across the label's whole local rect; an empty text draws nothing.
 */
#include "engine/ui/Label.h"

#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void Label::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r || text_.empty())
        return;
    p.DrawText(*r, r->LocalRect(), text_, fontSize_, color_, align_);
}

}
