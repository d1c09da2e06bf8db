/*
 * Maps names to list positions by hashing, and indexes an object's surfaces and vertex maps that
 * way. Both indexes are filled in list order and keep a name's first position, so duplicates
 * resolve to the earliest element, as in Object's own linear searches. Results point into the
 * object's lists, so the object must outlive the index.
 */
#include "modeler/object/name_index.h"

#include "modeler/object/object.h"

namespace modeler {

size_t NameIndex::find(std::string_view name) const {
    auto at = first_.find(name);
    return at == first_.end() ? kNone : at->second;
}

bool NameIndex::add(std::string_view name, size_t position) {
    return first_.try_emplace(std::string(name), position).second;
}

std::string vertexMapKey(uint32_t type, std::string_view name) {
    std::string key(4 + name.size(), '\0');
    // The highest byte goes first, so type 0x41424344 with name "x" gives "ABCDx". The fixed
    // four-byte prefix keeps different type and name pairs from sharing a key.
    for (int k = 0; k < 4; ++k) key[size_t(k)] = char(type >> (24 - 8 * k));
    key.replace(4, name.size(), name);
    return key;
}

ObjectNames::ObjectNames(const Object& object) : object_(&object) {
    surfaces_.reserve(object.surfaces.size());
    for (size_t s = 0; s < object.surfaces.size(); ++s) surfaces_.add(object.surfaces[s].name, s);
    maps_.reserve(object.vertexMaps.size());
    for (size_t m = 0; m < object.vertexMaps.size(); ++m)
        maps_.add(vertexMapKey(object.vertexMaps[m].type, object.vertexMaps[m].name), m);
}

const Surface* ObjectNames::surface(std::string_view name) const {
    size_t s = surfaces_.find(name);
    return s == NameIndex::kNone ? nullptr : &object_->surfaces[s];
}

const VertexMap* ObjectNames::vertexMap(uint32_t type, std::string_view name) const {
    size_t m = maps_.find(vertexMapKey(type, name));
    return m == NameIndex::kNone ? nullptr : &object_->vertexMaps[m];
}

}  // namespace modeler
