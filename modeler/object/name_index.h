// Names to positions in constant time, for code that looks up many names in
// a list (surfaces by name, vertex maps by type and name): a file with tens
// of thousands of surfaces or maps would otherwise take a walk of the whole
// list for each. An index is built where a run of look-ups starts, or kept
// beside a list as it is filled, and is good for as long as the list's
// names stay as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace modeler {

struct Object;
struct Surface;
struct VertexMap;

class NameIndex {
public:
    static constexpr size_t kNone = size_t(-1);
    // The first position added under the name, or kNone.
    size_t find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != kNone; }
    // Adds the name at `position` unless it has one; true when it was new.
    bool add(std::string_view name, size_t position);
    void reserve(size_t names) { first_.reserve(names); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> first_;
};

// The key of a vertex map: its type's four bytes, then its name.
std::string vertexMapKey(uint32_t type, std::string_view name);

// The object's surfaces and vertex maps, indexed as they are now.
struct ObjectNames {
    explicit ObjectNames(const Object& object);
    const Surface* surface(std::string_view name) const;
    const VertexMap* vertexMap(uint32_t type, std::string_view name) const;

private:
    const Object* object_;
    NameIndex surfaces_;
    NameIndex maps_;
};

}  // namespace modeler
