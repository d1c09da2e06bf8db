#include "modeler/host/mesh_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <unordered_set>

#include "host/lw_types.h"
#include "modeler/host/staged_log.h"
#include "modeler/object/geometry.h"
#include "modeler/system/host_call_guard.h"
#include "modeler/system/work_progress.h"

namespace modeler {

namespace {

struct TagKey {
    uint32_t layer, polygon, tagType;
};

constexpr size_t kNoMap = size_t(-1);
// A scan tells the progress display where it stands once per this many + 1 elements.
constexpr int32_t kProgressEvery = 4095;

// A value change of a map the object has, staged until the edit is kept.
template <class Ref>
struct StagedValue {
    Ref ref;
    Float3 value;
    bool removes;  // the call removed the value; `value` means nothing then
};

// The values one edit writes into one vertex map (by type and name).
//
// A map the object has keeps its values until done(0), so changes to it are
// staged in call order and applied in that order when the edit is kept (the
// last write to an element wins). A map the object lacks is seen by nobody
// before done(0): its values go straight into the map it will become, and
// keeping the edit hands that map to the object whole. Reads never consult
// either, since they see the object as the edit found it.
struct PendingMap {
    uint32_t type = 0;
    std::string name;
    size_t existing = kNoMap;  // the object's map, by its index there
    StagedLog<StagedValue<PointRef>> points;
    StagedLog<StagedValue<CornerRef>> corners;
    std::vector<size_t> cornersStagedByLayer;  // how many of `corners` are of each layer
    bool changeStaged = false;  // a call that changes the object's map is among those staged
    // A map the edit makes: its values so far, whether any call set a value
    // (a map only ever given removals is not made), and how many calls
    // changed it (the undo step's size).
    VertexMap made;
    bool setsAny = false;
    size_t madeChanges = 0;
    size_t pointsReserved = 0;
    size_t nextCornerRoomCheck = 0;  // the count of made corner values at which to look again
};

struct Transaction {
    std::vector<std::pair<TagKey, std::optional<std::string>>> tags;
    std::vector<std::pair<PointRef, bool>> selection;  // (layer, polygon)
    std::vector<PendingMap> maps;
    // The map of the last value call, and the type and name text it came
    // with: most calls repeat both, often from one buffer.
    size_t lastMap = 0;
    uint32_t lastType = 0;
    const char* lastName = nullptr;
};

// Every session ever opened and not yet destroyed, so that a stray state
// pointer is recognised instead of followed.
std::unordered_set<const EditSession*>& liveSessions() {
    static std::unordered_set<const EditSession*> sessions;
    return sessions;
}

// The session the last call went through, known to be live: a plug-in makes
// millions of calls through one edit, and each would look it up again.
const EditSession* lastLiveSession = nullptr;

}  // namespace

struct EditSession {
    MeshEditOp op{};
    EditContext context;
    int32_t selection = 0;
    bool open = true;
    Transaction transaction;
    PointInfo pointInfo{};          // answer of pointInfo
    PolygonInfo polygonInfo{};      // answer of polyInfo
    std::vector<PointId> polygonInfoPoints;
    PointInfo scanPoint{};          // record of the running point scan
    PolygonInfo scanPolygon{};      // record of the running polygon scan
    std::vector<PointId> scanPolygonPoints;
    // How many points the object has (kNoMap until needed): no map can hold
    // more distinct point values than that.
    size_t pointTotal = kNoMap;
};

namespace {

void fault(EditSession& session, const std::string& text) {
    session.context.hostFaults->push_back(text);
}

// The session behind an operation's state, or null (and a fault) when the
// plug-in calls through a closed or unknown edit.
EditSession* usableAfterLookup(void* state, const char* operation) {
    auto* session = static_cast<EditSession*>(state);
    if (session != lastLiveSession) {
        if (!liveSessions().count(session)) return nullptr;  // nowhere to record it
        lastLiveSession = session;
    }
    if (!session->open) {
        fault(*session, std::string(operation) + " called through a closed mesh edit");
        return nullptr;
    }
    return session;
}

// The common case inline: the open edit the last call went through.
inline EditSession* usable(void* state, const char* operation) {
    auto* session = static_cast<EditSession*>(state);
    if (session == lastLiveSession && session->open) return session;
    return usableAfterLookup(state, operation);
}

const Object& object(const EditSession& session) { return *session.context.object; }
const FaultInjection& faults(const EditSession& session) { return *session.context.faults; }

bool layerSelected(const Layer& layer, int32_t layers) {
    return layer.foreground ? (layers & 1) != 0 : (layers & 2) != 0;
}

// An element a handle names, if any; read like an optional. A plain record
// the compiler keeps in registers once the lookups are inlined (returned
// from a call, it is stored in narrow parts and read back whole, which
// stalls): these run several times per corner.
struct FoundElement {
    ElementRef ref;
    bool found = false;
    explicit operator bool() const { return found; }
    const ElementRef& operator*() const { return ref; }
    const ElementRef* operator->() const { return &ref; }
};

[[gnu::always_inline]] inline FoundElement pointOf(const EditSession& session, PointId id) {
    FoundElement element;
    element.found = session.context.ids->findPoint(reinterpret_cast<uint64_t>(id), &element.ref);
    return element;
}

[[gnu::always_inline]] inline FoundElement polygonOf(const EditSession& session, PolygonId id) {
    FoundElement element;
    element.found = session.context.ids->findPolygon(reinterpret_cast<uint64_t>(id), &element.ref);
    return element;
}

PointId pointHandle(const EditSession& session, uint32_t layer, uint32_t point) {
    return reinterpret_cast<PointId>(session.context.ids->pointId(layer, point));
}

PolygonId polygonHandle(const EditSession& session, uint32_t layer, uint32_t polygon) {
    return reinterpret_cast<PolygonId>(session.context.ids->polygonId(layer, polygon));
}

void fillPointInfo(const EditSession& session, ElementRef ref, PointInfo& info) {
    const Point& point = object(session).layers[ref.layer].points[ref.index];
    info = PointInfo{};
    info.pointId = pointHandle(session, ref.layer, ref.index);
    info.layer = ref.layer + 1;  // layers are numbered from 1, as the user sees them
    info.flags = point.selected ? kElementSelected : 0;
    info.position[0] = point.position.x;
    info.position[1] = point.position.y;
    info.position[2] = point.position.z;
}

void fillPolygonInfo(const EditSession& session, ElementRef ref, PolygonInfo& info,
                     std::vector<PointId>& points) {
    const Polygon& polygon = object(session).layers[ref.layer].polygons[ref.index];
    // The vector keeps its room from polygon to polygon: no allocation per call.
    points.resize(polygon.points.size());
    for (size_t i = 0; i < points.size(); ++i) points[i] = pointHandle(session, ref.layer, polygon.points[i]);
    info = PolygonInfo{};
    info.polygonId = polygonHandle(session, ref.layer, ref.index);
    info.layer = ref.layer + 1;
    info.flags = polygon.selected ? kElementSelected : 0;
    info.pointCount = int32_t(points.size());
    info.points = points.data();
    info.surface = polygon.surface.c_str();
    info.type = polygon.type;
}

bool sameMap(const PendingMap& map, uint32_t type, const char* name) {
    return map.type == type && std::strcmp(map.name.c_str(), name) == 0;
}

// The object's map of that type and name, by its index, or kNoMap.
size_t objectMap(const Object& obj, uint32_t type, const char* name) {
    for (size_t i = 0; i < obj.vertexMaps.size(); ++i)
        if (obj.vertexMaps[i].type == type && std::strcmp(obj.vertexMaps[i].name.c_str(), name) == 0) return i;
    return kNoMap;
}

// Whether the text at `text` is `name`, read in 8-byte words. It reads as
// many bytes of `text` as the name has with its end byte, even past an
// earlier end byte there: bytes that were read when the same pointer last
// named the map (the plug-in's buffer, holding that text then), so no read
// runs past the buffer.
[[gnu::always_inline]] inline bool textIs(const char* text, const std::string& name) {
    const char* stored = name.c_str();
    const size_t size = name.size() + 1;  // with the end byte
    if (size < 8) {
        for (size_t i = 0; i < size; ++i)
            if (text[i] != stored[i]) return false;
        return true;
    }
    auto word = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    for (size_t i = 0; i + 8 < size; i += 8)
        if (word(text + i) != word(stored + i)) return false;
    return word(text + size - 8) == word(stored + size - 8);  // the last 8 bytes, the end byte with them
}

PendingMap* rememberAsLast(Transaction& t, size_t map, uint32_t type, const char* name) {
    t.lastMap = map;
    t.lastType = type;
    t.lastName = name;
    return &t.maps[map];
}

PendingMap* findPendingByText(Transaction& t, uint32_t type, const char* name) {
    for (size_t i = 0; i < t.maps.size(); ++i)
        if (sameMap(t.maps[i], type, name)) return rememberAsLast(t, i, type, name);
    return nullptr;
}

// The map a value call writes into, or null when the call is refused: the host
// keeps three floats per value, and a map the object has keeps its dimension
// (a UV or weight map read from a file, of two or one, takes no writes and
// stays as it was). A refused call stages nothing, not even the map.
PendingMap* valueTargetAfterLookup(EditSession& session, uint32_t type, const char* name, int32_t dimension) {
    Transaction& t = session.transaction;
    if (PendingMap* pending = findPendingByText(t, type, name)) return pending;
    const Object& obj = object(session);
    size_t existing = objectMap(obj, type, name);
    if (existing != kNoMap && obj.vertexMaps[existing].dimension != dimension) return nullptr;
    PendingMap& pending = t.maps.emplace_back();
    pending.type = type;
    pending.name = name;
    pending.existing = existing;
    if (existing == kNoMap) pending.made = VertexMap{type, name, dimension, {}, {}};
    return rememberAsLast(t, t.maps.size() - 1, type, name);
}

// The common case inline: the last call's map, named by the same pointer and
// type, whose name the text there still is.
[[gnu::always_inline]] inline PendingMap* valueTarget(EditSession& session, uint32_t type, const char* name,
                                                      int32_t dimension) {
    if (!name || dimension != 3) return nullptr;
    Transaction& t = session.transaction;
    if (name == t.lastName && type == t.lastType && textIs(name, t.maps[t.lastMap].name)) return &t.maps[t.lastMap];
    return valueTargetAfterLookup(session, type, name, dimension);
}

size_t pointTotal(EditSession& session) {
    if (session.pointTotal == kNoMap) session.pointTotal = object(session).pointCount();
    return session.pointTotal;
}

// Keeps a table the edit fills ahead of its growth: doubling while it is
// small against what the object could put in it, then room for all of that
// at once, so that an edit writing every point rehashes its values only a
// few times while they are few. The limit is asked for only once the table
// is past its first few values: a small edit of a large object never counts
// the object's elements.
template <class Table, class Limit>
void makeRoom(Table& table, size_t& reserved, Limit limit) {
    if (table.size() < reserved) return;
    size_t wanted = std::max<size_t>(256, 2 * table.size());
    if (table.size() >= 256 && table.size() >= limit() / 8) wanted = std::max(limit(), wanted);
    table.reserve(wanted);
    reserved = wanted;
}

// A layer's corner values are worth laying out for every corner of the
// layer once this many are written, and at least one in kShareOfLayer of them.
constexpr size_t kFewCorners = 256;
constexpr size_t kShareOfLayer = 64;

// Whether the values written to a layer, `written` of them, call for laying
// out all of its corners.
bool worthEveryCorner(size_t written, const Layer& layer) {
    return written >= kFewCorners && written >= layer.polygons.cornerCount() / kShareOfLayer;
}

// Lays out every corner of each layer a map the edit makes has had enough
// corner values for, so that an edit writing every corner fills the map's
// pools in polygon order; a small edit of a large layer never does. Looked
// at once per kFewCorners values.
void makeCornerRoom(EditSession& session, PendingMap& pending) {
    CornerValueTable& values = pending.made.cornerValues;
    if (values.size() < pending.nextCornerRoomCheck) return;
    pending.nextCornerRoomCheck = values.size() + kFewCorners;
    const Object& obj = object(session);
    for (uint32_t l = 0; l < obj.layers.size(); ++l)
        if (worthEveryCorner(values.groupedCount(l), obj.layers[l])) values.reserveEveryCorner(l, obj.layers[l].polygons);
}

// --- The operations -------------------------------------------------------

void applyTransaction(EditSession& session);

void opDone(void* state, int32_t code, int32_t /*selectionMode*/) {
    EditSession* session = usable(state, "done");
    if (!session) return;
    if (code != kEditKeep && code != kEditDrop)
        fault(*session, "done called with code " + std::to_string(code) + " (0 keeps, 4 drops)");
    closeEditSession(*session, code);
}

// Counts the elements of the chosen layers, all or only the selected ones.
template <typename Elements>
int32_t countElements(const Object& counted, int32_t layers, int32_t mode, Elements Layer::*elements) {
    int32_t count = 0;
    for (const Layer& layer : counted.layers) {
        if (!layerSelected(layer, layers)) continue;
        const Elements& list = layer.*elements;
        if (mode != kCountSelected) {
            count += int32_t(list.size());
            continue;
        }
        for (const auto& element : list) count += element.selected ? 1 : 0;
    }
    return count;
}

int32_t opPointCount(void* state, int32_t layers, int32_t mode) {
    EditSession* session = usable(state, "pointCount");
    return session ? countElements(object(*session), layers, mode, &Layer::points) : 0;
}

int32_t opPolyCount(void* state, int32_t layers, int32_t mode) {
    EditSession* session = usable(state, "polyCount");
    return session ? countElements(object(*session), layers, mode, &Layer::polygons) : 0;
}

// The injected scan error, when it is due after `delivered` elements.
int32_t injectedScanError(int32_t error, int32_t after, int32_t delivered) {
    return error != 0 && delivered >= after ? error : 0;
}

// Delivers every element of the chosen layers in creation order, layer by
// layer; `deliver` fills the session's info record for (layer, index) and
// calls the plug-in's callback with it. The injected error comes before the
// element it is due at, or at the end of a scan that delivered fewer.
template <typename Elements, typename Deliver>
int32_t scanElements(EditSession& session, int32_t layers, Elements Layer::*elements,
                     int32_t injectedError, Deliver deliver) {
    const FaultInjection& f = faults(session);
    int32_t delivered = 0;
    const Object& obj = object(session);
    // The progress display shows the share of the scan under way.
    uint64_t scanTotal = 0;
    for (const Layer& layer : obj.layers)
        if (layerSelected(layer, layers)) scanTotal += (layer.*elements).size();
    for (uint32_t l = 0; l < obj.layers.size(); ++l) {
        if (!layerSelected(obj.layers[l], layers)) continue;
        for (uint32_t i = 0; i < (obj.layers[l].*elements).size(); ++i) {
            if (int32_t e = injectedScanError(injectedError, f.scanErrorAfter, delivered)) return e;
            if ((delivered & kProgressEvery) == 0) reportProgress(uint64_t(delivered), scanTotal);
            ++delivered;
            if (int32_t result = deliver(ElementRef{l, i})) return result;
            if (!session.open) return kEditBadArgument;  // the callback closed the edit
        }
    }
    return injectedScanError(injectedError, f.scanErrorAfter, delivered);
}

int32_t opPointScan(void* state, PointScanFunc func, void* data, int32_t layers) {
    EditSession* session = usable(state, "pointScan");
    if (!session || !func) return kEditBadArgument;
    return scanElements(*session, layers, &Layer::points, faults(*session).pointScanError, [&](ElementRef ref) {
        fillPointInfo(*session, ref, session->scanPoint);
        return func(data, &session->scanPoint);
    });
}

int32_t opPolyScan(void* state, PolygonScanFunc func, void* data, int32_t layers) {
    EditSession* session = usable(state, "polyScan");
    if (!session || !func) return kEditBadArgument;
    return scanElements(*session, layers, &Layer::polygons, faults(*session).polyScanError, [&](ElementRef ref) {
        fillPolygonInfo(*session, ref, session->scanPolygon, session->scanPolygonPoints);
        return func(data, &session->scanPolygon);
    });
}

const PointInfo* opPointInfo(void* state, PointId point) {
    EditSession* session = usable(state, "pointInfo");
    if (!session) return nullptr;
    FoundElement ref = pointOf(*session, point);
    if (!ref) return nullptr;
    fillPointInfo(*session, *ref, session->pointInfo);
    return &session->pointInfo;
}

const PolygonInfo* opPolyInfo(void* state, PolygonId polygon) {
    EditSession* session = usable(state, "polyInfo");
    if (!session) return nullptr;
    FoundElement ref = polygonOf(*session, polygon);
    if (!ref) return nullptr;
    fillPolygonInfo(*session, *ref, session->polygonInfo, session->polygonInfoPoints);
    return &session->polygonInfo;
}

int32_t opPolyNormal(void* state, PolygonId polygon, double normal[3]) {
    EditSession* session = usable(state, "polyNormal");
    if (!session || !normal) return 0;
    FoundElement ref = polygonOf(*session, polygon);
    if (!ref) return 0;
    const Layer& layer = object(*session).layers[ref->layer];
    Vec3 n;
    if (!newellNormal(layer, layer.polygons[ref->index], &n)) return 0;
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
    return 1;
}

const char* opPolyTag(void* state, PolygonId polygon, uint32_t tagType) {
    EditSession* session = usable(state, "polyTag");
    if (!session) return nullptr;
    FoundElement ref = polygonOf(*session, polygon);
    if (!ref) return nullptr;
    const std::string* text = object(*session).layers[ref->layer].polygons[ref->index].tags.text(tagType);
    return text ? text->c_str() : nullptr;
}

int32_t opPolTag(void* state, PolygonId polygon, uint32_t tagType, const char* text) {
    EditSession* session = usable(state, "polTag");
    if (!session) return kEditBadArgument;
    if (faults(*session).polTagFails) return kEditNoMemory;
    FoundElement ref = polygonOf(*session, polygon);
    if (!ref) return kEditBadArgument;
    std::optional<std::string> value;
    if (text) value = text;
    session->transaction.tags.emplace_back(TagKey{ref->layer, ref->index, tagType}, std::move(value));
    return kEditOk;
}

int32_t opPolSelect(void* state, PolygonId polygon, int32_t selected) {
    EditSession* session = usable(state, "polSelect");
    if (!session) return kEditBadArgument;
    if (!(session->selection & kEditSelectionChangeable)) {
        fault(*session, "polSelect in a mesh edit opened without leave to change the selection (0x8000)");
        return kEditBadArgument;
    }
    if (faults(*session).polSelectFails) return kEditNoMemory;
    FoundElement ref = polygonOf(*session, polygon);
    if (!ref) return kEditBadArgument;
    session->transaction.selection.emplace_back(PointRef{ref->layer, ref->index}, selected != 0);
    return kEditOk;
}

// Handles of vertex maps: the map's position in the object, or past them for
// maps this edit created; never followed by the host.
void* mapHandle(size_t index) { return reinterpret_cast<void*>(uintptr_t(0x7A5000000000ull + index * 64)); }

void* opPointVSet(void* state, void* /*map*/, uint32_t type, const char* name) {
    EditSession* session = usable(state, "pointVSet");
    if (!session || !name) return nullptr;
    const Object& obj = object(*session);
    for (size_t i = 0; i < obj.vertexMaps.size(); ++i)
        if (obj.vertexMaps[i].type == type && obj.vertexMaps[i].name == name) return mapHandle(i);
    const auto& pending = session->transaction.maps;
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].existing == kNoMap && sameMap(pending[i], type, name))
            return mapHandle(obj.vertexMaps.size() + i);
    return nullptr;
}

// Applies one value change (null removes); true when it changed the table.
// The old value goes to `before` unless that is null (a map the edit makes
// needs none).
template <class Values, class Key>
bool applyValue(Values& values, const Key& key, const float* value,
                std::type_identity_t<std::vector<std::pair<Key, std::optional<Float3>>>>* before) {
    if (!value) {
        auto it = values.find(key);
        if (it == values.end()) return false;
        if (before) before->emplace_back(key, it->second);
        values.erase(it);
        return true;
    }
    Float3 wanted{value[0], value[1], value[2]};
    auto [it, inserted] = values.try_emplace(key, wanted);
    if (inserted) {
        if (before) before->emplace_back(key, std::nullopt);
        return true;
    }
    if (it->second == wanted) return false;
    if (before) before->emplace_back(key, it->second);
    it->second = wanted;
    return true;
}

// Whether a value call would leave the table as it is: the value it holds
// already, or removing one it lacks (as applyValue sees it).
template <class Values, class Key>
bool leavesAsItIs(const Values& values, const Key& key, const float* value) {
    auto it = values.find(key);
    if (!value) return it == values.end();
    return it != values.end() && it->second == Float3{value[0], value[1], value[2]};
}

// Records one value call: straight into a map the edit makes, else staged.
//
// Of a map the object has, the calls before the first that would change it
// are not staged: applied first, they would change nothing. An update run
// again writes every corner's value as it was, and then stages nothing
// (the log would hold every corner of the object). From the first change
// on, every call is staged, since a later call may undo an earlier one.
template <class Key>
void stageValue(EditSession& session, PendingMap& pending, const Key& key, const float* value) {
    constexpr bool corner = std::is_same_v<Key, CornerRef>;
    if (pending.existing != kNoMap) {
        if (!pending.changeStaged) {
            const VertexMap& map = object(session).vertexMaps[pending.existing];
            bool unchanged;
            if constexpr (corner) unchanged = leavesAsItIs(map.cornerValues, key, value);
            else unchanged = leavesAsItIs(map.pointValues, key, value);
            if (unchanged) return;
            pending.changeStaged = true;
        }
        StagedValue<Key> staged{key, {}, value == nullptr};
        if (value) staged.value = Float3{value[0], value[1], value[2]};
        if constexpr (corner) {
            pending.corners.push_back(staged);
            std::vector<size_t>& byLayer = pending.cornersStagedByLayer;
            if (key.layer >= byLayer.size()) byLayer.resize(size_t(key.layer) + 1, 0);
            ++byLayer[key.layer];
        } else
            pending.points.push_back(staged);
        return;
    }
    pending.setsAny = pending.setsAny || value != nullptr;
    if constexpr (corner) {
        makeCornerRoom(session, pending);
        pending.madeChanges += applyValue(pending.made.cornerValues, key, value, nullptr);
    } else {
        makeRoom(pending.made.pointValues, pending.pointsReserved, [&] { return pointTotal(session); });
        pending.madeChanges += applyValue(pending.made.pointValues, key, value, nullptr);
    }
}

int32_t opPntVPMap(void* state, PointId point, PolygonId polygon, uint32_t type, const char* name,
                   int32_t dimension, const float* value) {
    EditSession* session = usable(state, "pntVPMap");
    if (!session) return kEditBadArgument;
    if (faults(*session).pntVPMapFails) return kEditNoMemory;
    FoundElement p = pointOf(*session, point);
    FoundElement q = polygonOf(*session, polygon);
    if (!p || !q || p->layer != q->layer) return kEditBadArgument;
    PendingMap* pending = valueTarget(*session, type, name, dimension);
    if (!pending) return kEditBadArgument;
    stageValue(*session, *pending, CornerRef{p->layer, p->index, q->index}, value);
    return kEditOk;
}

int32_t opPntVMap(void* state, PointId point, uint32_t type, const char* name, int32_t dimension,
                  const float* value) {
    EditSession* session = usable(state, "pntVMap");
    if (!session) return kEditBadArgument;
    if (faults(*session).pntVMapFails) return kEditNoMemory;
    FoundElement p = pointOf(*session, point);
    if (!p) return kEditBadArgument;
    PendingMap* pending = valueTarget(*session, type, name, dimension);
    if (!pending) return kEditBadArgument;
    stageValue(*session, *pending, PointRef{p->layer, p->index}, value);
    return kEditOk;
}

// --- Keeping the changes ---------------------------------------------------

// Applies the staged changes of a map the object has, recording what they
// replaced. Most changes of a map that has values replace them (an update run
// again), so room is made for no more point values than the object has
// points, and a layer given many corner values is laid out for every corner;
// a small edit just lets the tables grow.
void applyStaged(EditSession& session, PendingMap& pending, VertexMap& map, MapValueChanges& changes) {
    constexpr size_t kSmall = 256;
    if (pending.points.size() >= kSmall)
        map.pointValues.reserve(std::min(map.pointValues.size() + pending.points.size(), pointTotal(session)));
    // A layer whose corners all have values already (an update run again)
    // needs no room.
    const Object& obj = object(session);
    for (uint32_t l = 0; l < pending.cornersStagedByLayer.size(); ++l)
        if (worthEveryCorner(pending.cornersStagedByLayer[l], obj.layers[l]) &&
            map.cornerValues.groupedCount(l) < obj.layers[l].polygons.cornerCount())
            map.cornerValues.reserveEveryCorner(l, obj.layers[l].polygons);
    // Room for every staged change's old value: memory no change needs is
    // never touched, while growing would copy the record again and again.
    changes.pointsBefore.reserve(pending.points.size());
    changes.cornersBefore.reserve(pending.corners.size());
    pending.points.forEach([&](const StagedValue<PointRef>& staged) {
        applyValue(map.pointValues, staged.ref, staged.removes ? nullptr : staged.value.data(), &changes.pointsBefore);
    });
    pending.corners.forEach([&](const StagedValue<CornerRef>& staged) {
        applyValue(map.cornerValues, staged.ref, staged.removes ? nullptr : staged.value.data(), &changes.cornersBefore);
    });
}

void applyTransaction(EditSession& session) {
    Object& obj = *session.context.object;
    EditRecord record;
    for (const auto& [key, text] : session.transaction.tags) {
        PolygonTable& polygons = obj.layers[key.layer].polygons;
        const std::string* current = polygons[key.polygon].tags.text(key.tagType);
        std::optional<std::string> old;
        if (current) old = *current;
        if (old == text) continue;
        record.tags.push_back({key.layer, key.polygon, key.tagType, old});
        if (text)
            polygons.setTag(key.polygon, key.tagType, *text);
        else
            polygons.removeTag(key.polygon, key.tagType);
    }
    for (const auto& [key, selected] : session.transaction.selection) {
        PolygonTable& polygons = obj.layers[key.layer].polygons;
        bool before = polygons[key.point].selected;
        if (before == selected) continue;
        record.selection.push_back({key.layer, key.point, before});
        polygons.setSelected(key.point, selected);
    }
    for (PendingMap& pending : session.transaction.maps) {
        MapValueChanges changes;
        changes.type = pending.type;
        changes.name = pending.name;
        if (pending.existing == kNoMap) {
            if (!pending.setsAny) continue;  // removing values of a map that does not exist
            changes.created = true;
            changes.createdValues = pending.madeChanges;
            obj.vertexMaps.push_back(std::move(pending.made));
        } else {
            applyStaged(session, pending, obj.vertexMaps[pending.existing], changes);
        }
        if (changes.created || !changes.pointsBefore.empty() || !changes.cornersBefore.empty())
            record.maps.push_back(std::move(changes));
    }
    session.context.history->push(session.context.label, std::move(record));
}

}  // namespace

EditSessionPtr openEditSession(EditContext context, int32_t selection) {
    EditSessionPtr session(new EditSession);
    session->context = std::move(context);
    session->selection = selection;
    MeshEditOp& op = session->op;
    op.state = session.get();
    op.done = guarded<opDone>;
    op.pointCount = guarded<opPointCount>;
    op.polyCount = guarded<opPolyCount>;
    op.pointScan = guarded<opPointScan, kEditNoMemory>;
    op.polyScan = guarded<opPolyScan, kEditNoMemory>;
    op.pointInfo = guarded<opPointInfo>;
    op.polyInfo = guarded<opPolyInfo>;
    op.polyNormal = guarded<opPolyNormal>;
    op.polyTag = guarded<opPolyTag>;
    op.polTag = guarded<opPolTag, kEditNoMemory>;
    op.polSelect = guarded<opPolSelect, kEditNoMemory>;
    op.pointVSet = guarded<opPointVSet>;
    op.pntVPMap = guarded<opPntVPMap, kEditNoMemory>;
    op.pntVMap = guarded<opPntVMap, kEditNoMemory>;
    liveSessions().insert(session.get());
    return session;
}

MeshEditOp* editOperations(EditSession& session) { return &session.op; }

bool editSessionOpen(const EditSession& session) { return session.open; }

void closeEditSession(EditSession& session, int32_t code) {
    if (!session.open) return;
    session.open = false;
    if (code == kEditKeep) applyTransaction(session);
    // A closed session only has to recognise late calls; what it held goes.
    session.transaction = Transaction{};
    session.polygonInfoPoints = {};
    session.scanPolygonPoints = {};
}

void EditSessionDeleter::operator()(EditSession* session) const {
    liveSessions().erase(session);
    if (lastLiveSession == session) lastLiveSession = nullptr;
    delete session;
}

}  // namespace modeler
