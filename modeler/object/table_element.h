// What the tables of a vertex map's values yield when iterated: a key and
// the value it has in the table, made on the fly from where the value is
// kept, with `it->second` reaching the value through an element held by
// value. That element lives only to the end of the expression that asked
// for it: take `it->first` by value, never as a reference.
#pragma once

#include <array>
#include <type_traits>
#include <utility>

namespace modeler {

using Float3 = std::array<float, 3>;

template <class Key, bool Constant>
struct TableElement {
    Key first;
    std::conditional_t<Constant, const Float3&, Float3&> second;
    operator std::pair<Key, Float3>() const { return {first, second}; }
};

template <class Key, bool Constant>
struct TableElementPointer {
    TableElement<Key, Constant> element;
    const TableElement<Key, Constant>* operator->() const { return &element; }
};

}  // namespace modeler
