#pragma once

#include <string>

#include <pugixml.hpp>

#include "lib/model/data/ISerializer.h"
#include "lib/model/data/RootType.h"

namespace Vardel::Lib::Model::DataManager {

// Writes and reads one root type as XML. The layout: a declaration with
// encoding "utf-8", then one element named after the root type, holding
// whatever the type's registered writer puts there.
class XmlSerializer : public ISerializer {
public:
    struct WriterSettings {
        pugi::xml_encoding encoding { pugi::encoding_utf8 };
        std::string indent { "  " };
        unsigned flags { pugi::format_default };
    };

    explicit XmlSerializer(RootType type);

    // Replaces the file at conf.GetSavePath(); a failure while writing the
    // object leaves the file as it was.
    void Save(const DataObject& root, const Configuration& conf) override;
    DataObject Load(const Configuration& conf) override;

    // The in-memory forms of Save and Load.
    std::string Serialize(const DataObject& root) const;
    DataObject Deserialize(const pugi::xml_document& document) const;

    const RootType& Type() const { return type; }

    WriterSettings settings;

private:
    RootType type;
};

}
