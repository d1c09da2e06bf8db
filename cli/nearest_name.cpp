#include "cli/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace cli {

namespace {

// Lower case, without the dashes an option starts with.
std::string bare(const std::string& name) {
    std::string text = name.substr(std::min(name.find_first_not_of('-'), name.size()));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool holdsInOrder(const std::string& name, const std::string& letters) {
    size_t at = 0;
    for (char c : name)
        if (at < letters.size() && c == letters[at]) ++at;
    return at == letters.size();
}

// Letters left out, added, changed or swapped with their neighbour, each
// one mistake (the optimal string alignment distance).
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearestName(const std::string& given, const std::vector<std::string>& names) {
    const std::string wanted = bare(given);
    if (wanted.size() < 2) return "";
    // A name holding every given letter in order is a shortening of it, the
    // least added the likeliest; only without one do typing mistakes count.
    std::string best;
    size_t bestScore = SIZE_MAX;
    for (const std::string& name : names) {
        std::string candidate = bare(name);
        if (wanted.size() >= 3 && candidate.size() <= 2 * wanted.size() && holdsInOrder(candidate, wanted) &&
            candidate.size() - wanted.size() < bestScore) {
            best = name;
            bestScore = candidate.size() - wanted.size();
        }
    }
    if (!best.empty()) return best;
    const size_t allowed = std::max<size_t>(1, wanted.size() / 3);
    for (const std::string& name : names) {
        size_t distance = editDistance(bare(name), wanted);
        if (distance <= allowed && distance < bestScore) {
            best = name;
            bestScore = distance;
        }
    }
    return best;
}

std::string withNearestName(const std::string& message, const std::string& given,
                            const std::vector<std::string>& names) {
    std::string nearest = nearestName(given, names);
    return nearest.empty() ? message : message + "; did you mean " + nearest + "?";
}

}  // namespace cli
