#include "app/slots/TypeView.h"

const char* TypeViewName(TypeView type)
{
    switch (type) {
    case TypeView::VISAGE: return "VISAGE";
    case TypeView::GROSPLAN: return "GROSPLAN";
    case TypeView::ECARTEUR: return "ECARTEUR";
    case TypeView::ECARTEUR2: return "ECARTEUR2";
    }
    return "?";
}
