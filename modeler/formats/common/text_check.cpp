/*
 * Decides whether a source's bytes can be text, and says what they look like when they cannot.
 * looksLikeText tries wide text first, then the signature table, then the first byte outside the
 * text set; the order matters because UTF-16 text and binary formats can also hold NUL or control
 * bytes, and would then get the vaguer message. readTextFile applies this to the first block only,
 * so later bytes are taken in unchecked. When it returns false after opening the file, *text may
 * still hold what was read.
 */
#include "modeler/formats/common/text_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "modeler/saving/save_calls.h"

namespace modeler {

namespace {

struct Signature {
    // A view, not a C string, so that a magic with a NUL inside can be given with its length, as
    // the xz one is.
    std::string_view magic;
    size_t offset;
    const char* what;
};

// What users actually hand over by mistake; each needs a different remedy.
constexpr Signature kSignatures[] = {
    {"\x1F\x8B", 0, "gzip-compressed data; decompress it first"},
    {"BZh", 0, "bzip2-compressed data; decompress it first"},
    {std::string_view("\xFD" "7zXZ\0", 6), 0, "xz-compressed data; decompress it first"},
    {"\x28\xB5\x2F\xFD", 0, "zstd-compressed data; decompress it first"},
    {"PK\x03\x04", 0, "a zip archive; unpack it first"},
    {"PK\x05\x06", 0, "an empty zip archive"},
    {"7z\xBC\xAF\x27\x1C", 0, "a 7-Zip archive; unpack it first"},
    {"\x89PNG\r\n\x1A\n", 0, "a PNG picture, not an object file"},
    {"\xFF\xD8\xFF", 0, "a JPEG picture, not an object file"},
    {"%PDF-", 0, "a PDF document, not an object file"},
    {"\x7F" "ELF", 0, "a program (ELF), not an object file"},
    {"glTF", 0, "a binary glTF (.glb) file, not an object file"},
    {"Kaydara FBX Binary", 0,
     "a binary FBX file, which is not read; export the object as OBJ or LWO2 from the program that made it"},
    // A whole LWO2 file is read as LWO by its content and never comes here.
    {"LWO2", 8, "a LightWave object (LWO2) without the FORM header its file starts with"},
    {"LWOB", 8,
     "an LWOB file (the LightWave object format before LWO2), which is not read; load it in Modeler and save it "
     "again, which writes LWO2"},
};

bool isTextByte(unsigned char c) {
    // Bytes from 0x80 up pass, so UTF-8 and 8-bit encodings count as text; so does 0x7F.
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

}  // namespace

size_t firstNonTextByte(std::string_view bytes) {
    // Every byte of every file read goes through here: a table, not a test.
    static const auto kText = [] {
        std::array<bool, 256> text{};
        for (int c = 0; c < 256; ++c) text[size_t(c)] = isTextByte(static_cast<unsigned char>(c));
        return text;
    }();
    // Where char is signed, a byte such as 0xE9 would be negative and index before the table.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!kText[data[i]]) return i;
    return std::string_view::npos;
}

// UTF-16 (or UTF-32) text: a byte-order mark, or text whose every other
// byte is NUL (ASCII letters in two-byte units).
bool looksLikeWideText(std::string_view head) {
    // The little-endian UTF-32 mark, FF FE 00 00, begins with the first of these and is caught
    // here too.
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") return true;
    if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return true;
    // Rounded down to whole pairs, so that head[i + 1] stays inside: 7 bytes give a sample of 6.
    const size_t sample = std::min<size_t>(head.size() & ~size_t(1), 64);
    if (sample < 4) return false;
    bool evenNul = true, oddNul = true;
    for (size_t i = 0; i < sample; i += 2) {
        // Every pair needs exactly one NUL, on the same side throughout. The letters "v 1" in
        // little-endian units leave oddNul true, while a run of zeros clears both flags and is
        // reported later as a NUL byte.
        evenNul = evenNul && head[i] == '\0' && head[i + 1] != '\0';
        oddNul = oddNul && head[i + 1] == '\0' && head[i] != '\0';
    }
    return evenNul || oddNul;
}

bool looksLikeText(const std::string& name, std::string_view head, std::string* error) {
    if (looksLikeWideText(head)) {
        if (error) *error = name + ": the text is UTF-16; convert it to UTF-8";
        return false;
    }
    for (const Signature& signature : kSignatures)
        if (head.size() >= signature.offset + signature.magic.size() &&
            head.substr(signature.offset, signature.magic.size()) == signature.magic) {
            if (error) *error = name + ": looks like " + signature.what;
            return false;
        }
    size_t bad = firstNonTextByte(head);
    if (bad == std::string_view::npos) return true;
    if (error) {
        char text[96];
        unsigned byte = static_cast<unsigned char>(head[bad]);
        // Tested only once a non-text byte is found, as a real text file could begin with these
        // two letters.
        if (head.substr(0, 2) == "MZ")
            std::snprintf(text, sizeof text, "looks like a Windows program, not an object file");
        else if (byte == 0)
            std::snprintf(text, sizeof text, "holds a NUL byte at offset %zu: binary data, not a text file", bad);
        else
            std::snprintf(text, sizeof text, "holds the control byte 0x%02X at offset %zu: binary data, not a text file",
                          byte, bad);
        *error = name + ": " + text;
    }
    return false;
}

// The whole file, its first block checked before the rest is read.
bool readTextFile(const std::string& path, std::string* text, std::string* error) {
    // C streams: a folder opens but fails its first read, and that must be a
    // message, not an exception from a stream buffer.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error) *error = "cannot open \"" + path + "\": " + systemReason(errno);
        return false;
    }
    // An empty file shrinks this to an empty text, which passes the check and counts as success.
    text->resize(kTextHeadSize);
    size_t got = std::fread(text->data(), 1, kTextHeadSize, file);
    text->resize(got);
    bool ok = !std::ferror(file);
    if (ok && !looksLikeText(path, *text, error)) {
        std::fclose(file);
        return false;
    }
    // A shorter block means the end was reached; a file of exactly kTextHeadSize bytes comes in
    // here and adds nothing.
    if (ok && got == kTextHeadSize) {
        // The size serves only to reserve memory; where seeking fails, as on a pipe, the loop
        // below still reads on from the current position.
        if (std::fseek(file, 0, SEEK_END) == 0) {
            long size = std::ftell(file);
            if (size > 0) text->reserve(size_t(size));
            std::fseek(file, long(got), SEEK_SET);
        }
        char block[1 << 16];
        for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text->append(block, n);
        ok = !std::ferror(file);
    }
    // Kept before fclose, which may change errno.
    int code = errno;
    std::fclose(file);
    if (!ok) {
        if (error) *error = "cannot read \"" + path + "\": " + systemReason(code);
        return false;
    }
    return true;
}

}  // namespace modeler
