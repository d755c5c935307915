#pragma once

#include <pugixml.hpp>

#include "lib/model/data/ISerializer.h"

namespace Vardel::Lib::Model::DataManager {

// Loads a translation file into a new catalogue (a LanguageManager). The
// serializer is itself the document it parses into. Saving is not offered.
class TranslationSerializer : public pugi::xml_document, public ISerializer {
public:
    TranslationSerializer() = default;

    // Always an IOError "Method save is not implemented for translation".
    void Save(const DataObject& root, const Configuration& conf) override;
    DataObject Load(const Configuration& conf) override;
};

}
