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

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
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
