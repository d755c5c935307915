#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>

#include <pugixml.hpp>

#include "lib/model/data/DataObject.h"

namespace Vardel::Lib::Model::DataManager {

// The type of a configuration's root object. C++ has no reflection, so a
// type registers what the data manager needs of it: a name (the XML element
// of the root), a default factory (the object a failed load yields) and,
// for XML configurations, how its content is written into and read from
// that element.
//
//   struct Camera { std::string name; int width = 0; };
//   auto type = RootType::Xml<Camera>("Camera",
//       [](const Camera& c, pugi::xml_node n) { n.append_child("Width").text() = c.width; },
//       [](Camera& c, pugi::xml_node n) { c.width = n.child("Width").text().as_int(); });
class RootType {
public:
    template<class T>
    using Writer = std::function<void(const T&, pugi::xml_node)>;
    template<class T>
    using Reader = std::function<void(T&, pugi::xml_node)>;

    RootType() = default;

    // A type that is never written as XML (a catalogue, a document).
    template<class T>
    static RootType Of(std::string name)
    {
        RootType t;
        t.name = std::move(name);
        t.type = typeid(T);
        t.factory = [] { return DataObject(std::make_shared<T>()); };
        return t;
    }

    template<class T>
    static RootType Xml(std::string name, Writer<T> save, Reader<T> load)
    {
        RootType t = Of<T>(std::move(name));
        t.writer = [save = std::move(save), typeName = t.name](const DataObject& root, pugi::xml_node node) {
            auto object = root.As<T>();
            if (!object)
                throw std::invalid_argument("The object to write is not a " + typeName);
            save(*object, node);
        };
        t.reader = [load = std::move(load)](DataObject& root, pugi::xml_node node) { load(*root.As<T>(), node); };
        return t;
    }

    bool IsNone() const { return !factory; }
    const std::string& Name() const { return name; }
    std::type_index Type() const { return type; }
    bool CanWrite() const { return writer && reader; }

    // A new default instance; a failure when there is no type.
    DataObject CreateDefault() const
    {
        if (!factory)
            throw std::logic_error("No root type to make a default object of");
        return factory();
    }
    void Write(const DataObject& root, pugi::xml_node node) const
    {
        RequireXml();
        writer(root, node);
    }
    DataObject Read(pugi::xml_node node) const
    {
        RequireXml();
        DataObject root = CreateDefault();
        reader(root, node);
        return root;
    }

private:
    void RequireXml() const
    {
        if (!CanWrite())
            throw std::logic_error("The type '" + name + "' has no XML form");
    }

    std::string name;
    std::type_index type { typeid(void) };
    std::function<DataObject()> factory;
    std::function<void(const DataObject&, pugi::xml_node)> writer;
    std::function<void(DataObject&, pugi::xml_node)> reader;
};

}
