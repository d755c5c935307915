/*
 * Gives a crop side the text of its enumerator, or "?" for a value outside the four.
 */
#include "app/editing/CropHandleType.h"

const char* CropHandleTypeName(CropHandleType type)
{
    switch (type) {
    case CropHandleType::_MinX: return "_MinX";
    case CropHandleType::_MaxX: return "_MaxX";
    case CropHandleType::_MinY: return "_MinY";
    case CropHandleType::_MaxY: return "_MaxY";
    }
    return "?";
}
