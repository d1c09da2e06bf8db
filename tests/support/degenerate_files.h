// Object files whose sizes an unusual file or an attacker chooses: many of
// one small thing (empty chunks, layers, polygons, tags, maps of one value,
// surfaces, materials), deep nesting, one huge line. The memory test holds
// each to the bound the README states; the benchmark times them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qxtest {

struct DegenerateFile {
    std::string what;       // "many empty chunks"
    std::string extension;  // ".lwo"
    std::string bytes;
    // The README's bound on the peak memory of a run on it: this many times
    // its size, and 64 MB besides. 8 for most; 32 for files whose every few
    // bytes make a record of their own (a layer, a surface, a map, a polygon
    // corner).
    double timesItsSize = 8;
};

// Each file of about `megabytes` MB (the deep JSON: `megabytes` hundred
// thousand levels at most).
std::vector<DegenerateFile> degenerateFiles(double megabytes);

// LWO2 files of one triangle among `count` things of a kind (layers, tag
// texts, maps of one value, surfaces), OBJ of `count` triangles on a
// material each: the look-ups by name.
DegenerateFile manyLayersLwo(size_t count);
DegenerateFile manyTagsLwo(size_t count);
DegenerateFile manyMapsLwo(size_t count);
DegenerateFile manySurfacesLwo(size_t count);
DegenerateFile manyMaterialsObj(size_t count);

}  // namespace qxtest
