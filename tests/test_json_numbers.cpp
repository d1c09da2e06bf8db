// The JSON writer's numbers and texts against the way they were first made
// (the library's value written by the library; the float's digits read back
// by strtod): the same bytes over a wide table of values, so that no file
// is written otherwise than before.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modeler/formats/json/json_numbers.h"

namespace {

// Tries three spellings in turn and returns the first that reads back: the shortest from to_chars,
// then nine significant digits, then seventeen. Not-a-number and the infinities get words, as they
// have no digits.
std::string referenceFloatText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // Reads as a double and then narrows, so a text is accepted only if it survives both
    // roundings.
    auto reads = [&](const char* text) { return float(std::strtod(text, nullptr)) == value; };
    // to_chars writes no terminator, so one byte is held back for the null that strtod needs.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *end = '\0';
    if (ec == std::errc() && reads(buffer)) return buffer;
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    if (reads(buffer)) return buffer;
    std::snprintf(buffer, sizeof buffer, "%.17g", double(value));
    return buffer;
}

std::string referenceFloatNumber(float value) {
    if (!std::isfinite(value)) return nlohmann::json(referenceFloatText(value)).dump();
    std::string best = referenceFloatText(value);
    if (best.find_first_of(".eE") == std::string::npos) best += ".0";
    char buffer[64];
    auto [end, problem] = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific);
    if (problem == std::errc() && size_t(end - buffer) < best.size()) {
        *end = '\0';
        if (float(std::strtod(buffer, nullptr)) == value) best.assign(buffer, end);
    }
    return best;
}

// Every 4099th float bit pattern (both signs, every exponent, the
// subnormals, infinities and NaNs among them), the floats next to the powers
// of ten and two, whole numbers, and decimals of up to seven digits as a
// file's coordinates are.
std::vector<float> wideTableOfFloats() {
    std::vector<float> values;
    // The counter has 64 bits because a 32-bit one could not exceed the limit: it would wrap
    // around and the loop would not end.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) values.push_back(std::bit_cast<float>(uint32_t(bits)));
    // From 1e-45, which rounds to the smallest subnormal, up to 1e38, the largest power of ten a
    // float holds.
    for (int e = -45; e <= 38; ++e) {
        float f = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        for (float g : {f, -f}) {
            values.push_back(g);
            values.push_back(std::nextafter(g, 0.0f));
            values.push_back(std::nextafter(g, std::numeric_limits<float>::infinity()));
        }
    }
    // The exponents run from the smallest subnormal, 2^-149, to the largest finite power of two,
    // 2^127.
    for (int e = -149; e <= 127; ++e) {
        float f = std::ldexp(1.0f, e);
        values.push_back(f);
        values.push_back(std::nextafter(f, 0.0f));
        values.push_back(std::nextafter(f, 1e30f));
    }
    // Multiplying by 1024 changes only the exponent, so these stay exact while reaching beyond
    // 2^24, where floats no longer hold every whole number.
    for (int i = -100000; i <= 100000; i += 7) values.push_back(float(i)), values.push_back(float(i) * 1024.0f);
    // The seed is fixed and the standard defines the engine's output, so a failure comes back on
    // the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        int digits = int(random() % 7) + 1;
        // A whole number from -10,000,000 to 10,000,000 is divided by a power of ten: 1234567 with
        // three digits becomes 1234.567.
        double value = double(random() % 20000001) - 1e7;
        values.push_back(float(value / std::pow(10.0, digits)));
    }
    values.push_back(std::numeric_limits<float>::max());
    values.push_back(std::numeric_limits<float>::denorm_min());
    values.push_back(-0.0f);
    return values;
}

TEST(JsonNumbers, FloatsAreWrittenAsBefore) {
    size_t differ = 0;
    for (float value : wideTableOfFloats()) {
        std::string written;
        modeler::appendFloatNumber(written, value);
        if (written != referenceFloatNumber(value) || modeler::floatText(value) != referenceFloatText(value)) {
            // Every mismatch is counted but only the first ten are printed, so a broken writer
            // does not flood the output.
            if (++differ <= 10)
                ADD_FAILURE() << "bits " << std::bit_cast<uint32_t>(value) << ": " << written << " / "
                              << modeler::floatText(value) << ", was " << referenceFloatNumber(value);
        }
    }
    EXPECT_EQ(differ, 0u);
}

TEST(JsonNumbers, DoublesAreWrittenAsTheLibraryWritesThem) {
    std::vector<double> values;
    std::mt19937_64 random(11);
    // Random bit patterns spread over all exponents, which evenly distributed values would not do.
    for (int i = 0; i < 300000; ++i) values.push_back(std::bit_cast<double>(random()));
    // The remainder is cast to a signed type before the subtraction; unsigned, anything below
    // 1,000,000 would wrap to a huge number. The results lie between -1 and 1 with at most six
    // decimals.
    for (int i = 0; i < 300000; ++i) values.push_back(double(int64_t(random() % 2000001) - 1000000) / 1e6);
    for (int e = -324; e <= 308; ++e) values.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    for (double v : {0.0, -0.0, 1.0, 1e15, 1e16, 1e17, 123456789012345678.0, 5e-324, 1.7976931348623157e308,
                     std::numeric_limits<double>::infinity(), std::nan("")})
        values.push_back(v);
    size_t differ = 0;
    for (double value : values) {
        std::string written;
        modeler::appendDoubleNumber(written, value);
        // The count rises only on a mismatch, because && stops before the increment when the texts
        // agree. Infinity and not-a-number are compared as well; the library writes null for them.
        if (written != nlohmann::json(value).dump() && ++differ <= 10)
            ADD_FAILURE() << written << ", the library writes " << nlohmann::json(value).dump();
    }
    EXPECT_EQ(differ, 0u);
}

TEST(JsonNumbers, TextsAreQuotedAsTheLibraryQuotesThem) {
    // Covers the empty text, characters that need escaping, control bytes, valid text of two and
    // three bytes a character, and two texts that are not UTF-8: a stray 0xFF and a character cut
    // short.
    const std::string texts[] = {"",          "Default",        "a \"quoted\" name", "back\\slash", "tab\there",
                                 "line\nfeed", "\x7F delete",   "caf\xC3\xA9",       "\x01\x1F",    "\xE2\x82\xAC 5",
                                 "bad \xFF",   "cut \xE2\x82"};
    for (const std::string& text : texts) {
        std::string expected, written;
        bool refused = false, refusedToo = false;
        try {
            expected = nlohmann::json(text).dump();
        } catch (const nlohmann::json::type_error&) {
            refused = true;
        }
        try {
            modeler::appendQuoted(written, text);
        } catch (const nlohmann::json::type_error&) {
            refusedToo = true;
        }
        // The library throws on text that is not UTF-8, and appendQuoted must throw the same type
        // for the same texts. Output is compared only where neither is expected to throw.
        EXPECT_EQ(refusedToo, refused) << text;
        if (!refused) EXPECT_EQ(written, expected) << text;
    }
}

}  // namespace
