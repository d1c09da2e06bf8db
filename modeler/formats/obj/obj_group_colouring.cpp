/*
 * Gives smoothing group numbers of any size one of 32 group bits each, so that numbers meeting at
 * a point get different bits. The numbers become nodes 0, 1, 2 and so on in ascending order,
 * shared points become edges between nodes, and the nodes are then coloured one by one. When that
 * cannot be done, `problem` says where and `bits` stays empty.
 */
#include "modeler/formats/obj/obj_group_colouring.h"

#include <algorithm>

namespace modeler {

// Greedy colouring of the graph of numbers whose faces touch, largest degree
// first (ties: the smaller number), each taking the lowest group none of its
// neighbours has. `faceNumbers` per face of `layer`, 0 for none.
SmoothingColouring colourSmoothingNumbers(const Layer& layer, const std::vector<uint64_t>& faceNumbers) {
    SmoothingColouring result;
    std::vector<uint64_t> numbers;
    for (uint64_t number : faceNumbers)
        if (number) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Valid only for numbers in the sorted list, where lower_bound finds an exact match; every
    // nonzero face number is there.
    auto nodeOf = [&](uint64_t number) {
        return uint32_t(std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin());
    };
    // (point, node) for every corner of a numbered face, each pair once.
    std::vector<std::pair<uint32_t, uint32_t>> touches;
    for (size_t p = 0; p < faceNumbers.size(); ++p)
        if (faceNumbers[p]) {
            uint32_t node = nodeOf(faceNumbers[p]);
            for (uint32_t point : layer.polygons[p].points) touches.emplace_back(point, node);
        }
    std::sort(touches.begin(), touches.end());
    touches.erase(std::unique(touches.begin(), touches.end()), touches.end());
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (size_t first = 0; first < touches.size();) {
        size_t end = first;
        while (end < touches.size() && touches[end].first == touches[first].first) ++end;
        // Numbers at one point all neighbour each other, so 33 of them need 33 groups and no
        // colouring exists. Stopping here also keeps the pairs below to at most 32 * 31 = 992
        // entries a point.
        if (end - first > 32) {
            result.problem = std::to_string(end - first) + " smoothing group numbers meet at point " +
                             std::to_string(touches[first].first + 1) + ", which 32 groups cannot keep apart";
            return result;
        }
        for (size_t a = first; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                // Stored both ways, so that after sorting each node's neighbours lie together
                // under its own index.
                edges.emplace_back(touches[a].second, touches[b].second);
                edges.emplace_back(touches[b].second, touches[a].second);
            }
        first = end;
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Node n's edges are [firstEdge[n], firstEdge[n + 1]), and the difference is its degree. This
    // relies on duplicates being gone: two numbers that meet at many points count once.
    std::vector<size_t> firstEdge(numbers.size() + 1, 0);
    for (const auto& edge : edges) ++firstEdge[edge.first + 1];
    for (size_t n = 0; n < numbers.size(); ++n) firstEdge[n + 1] += firstEdge[n];
    std::vector<uint32_t> order(numbers.size());
    for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
    // Stable, so equal degrees keep node order, which is the order of the numbers themselves, and
    // the same input gives the same groups.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return firstEdge[a + 1] - firstEdge[a] > firstEdge[b + 1] - firstEdge[b];
    });
    constexpr uint32_t kNoGroup = 32;
    std::vector<uint32_t> group(numbers.size(), kNoGroup);
    for (uint32_t node : order) {
        uint32_t taken = 0;
        // Neighbours not coloured yet do not restrict the choice; they will avoid this node when
        // their turn comes.
        for (size_t e = firstEdge[node]; e < firstEdge[node + 1]; ++e)
            if (group[edges[e].second] != kNoGroup) taken |= uint32_t(1) << group[edges[e].second];
        if (taken == 0xFFFFFFFFu) {
            // Name a point where this number meets others.
            size_t at = 0;
            while (touches[at].second != node) ++at;
            result.problem = "smoothing group " + std::to_string(numbers[node]) + " touches faces of numbers that "
                             "take all 32 groups (at point " + std::to_string(touches[at].first + 1) +
                             " among others), which 32 groups cannot keep apart";
            return result;
        }
        // Neighbours in groups 0, 1 and 3 make taken 0b1011, so group 2 is chosen and its bit is
        // 4.
        uint32_t chosen = 0;
        while (taken & (uint32_t(1) << chosen)) ++chosen;
        group[node] = chosen;
        result.groups = std::max(result.groups, chosen + 1);
    }
    // Filled only once every node has a group, in ascending order of number.
    for (size_t n = 0; n < numbers.size(); ++n) result.bits.emplace_back(numbers[n], uint32_t(1) << group[n]);
    return result;
}

}  // namespace modeler
