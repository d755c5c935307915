#include "app/slots/TypeView.h"

const char* TypeViewName(TypeView type)
{
    auto i = std::size_t(type);
    // The table's names are literals, so each is a terminated string.
    return i < base::PHOTO_KINDS.size() ? base::PHOTO_KINDS[i].data() : "?";
}
