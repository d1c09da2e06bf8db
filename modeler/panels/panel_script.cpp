// Parsing of panel event scripts (see panel_script.h). The whole script is
// read before any panel opens, so a mistake is reported before anything runs.
#include "modeler/panels/panel_script.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace modeler {

namespace {

// One word or quoted text of an event. The text is stored without its quotes and with escapes
// resolved, so the quoted flag is the one trace that tells "ok" in quotes from the bare word ok.
// Line and column mark the first character, which for a quoted text is the opening quote.
struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
    int column = 0;
};

// The shared "line L:C" prefix, so that parse errors, control-byte reports and eventPosition name
// places alike.
std::string at(int line, int column) {
    return "line " + std::to_string(line) + ":" + std::to_string(column);
}

// Splits the script into events, each a list of tokens.
bool tokenize(const std::string& text, std::vector<std::vector<Token>>* events, std::string* error) {
    // Tokens of the event being read. They move into the events list at each separator.
    std::vector<Token> current;
    int line = 1;
    int column = 1;
    size_t i = 0;
    // Blank lines, comment lines and doubled ';' produce no event, so each list handed on holds at
    // least one token and parseEvent may take front() unasked. The clear() gives the moved-from
    // vector a definite empty state before it is reused.
    auto endEvent = [&] {
        if (!current.empty()) events->push_back(std::move(current));
        current.clear();
    };
    // Columns count bytes, a tab being one. The comment branch leaves the column alone, which does
    // no harm because only a line end, which resets it, or the end of the text can follow.
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            endEvent();
            ++line;
            column = 1;
            ++i;
        } else if (c == ';') {
            endEvent();
            ++column;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++column;
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            // Position taken before the opening quote is skipped, so an unclosed text is reported
            // where it starts, not where the line ends.
            Token token{"", true, line, column};
            ++i;
            ++column;
            bool closed = false;
            // The loop stops at a line end without consuming it; a quoted text therefore cannot
            // run on into the next line.
            while (i < text.size() && text[i] != '\n') {
                char q = text[i];
                if (q == '"') {
                    closed = true;
                    ++i;
                    ++column;
                    break;
                }
                // A backslash is special just before a quote or another backslash. Elsewhere it
                // stays as written: "a\b" keeps all three characters, while "a\"b" becomes a"b.
                // The length test comes first, so a backslash at the very end of the script reads
                // nothing past it.
                if (q == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    token.text += text[i + 1];
                    i += 2;
                    column += 2;
                    continue;
                }
                token.text += q;
                ++i;
                ++column;
            }
            if (!closed) {
                *error = at(token.line, token.column) + ": the quoted text is not closed on its line";
                return false;
            }
            // An empty pair of quotes still counts as a token, so an empty label or title can be
            // written.
            current.push_back(std::move(token));
        } else {
            // A bare word. Its first character is none of the separators tested below, as the
            // branches above took those, so at least one character is consumed and the outer loop
            // advances. A quote or '#' ends the word even without a blank: pick"History"2 gives
            // three tokens.
            Token token{"", false, line, column};
            while (i < text.size()) {
                char w = text[i];
                if (w == ' ' || w == '\t' || w == '\r' || w == '\n' || w == ';' || w == '#' || w == '"') break;
                token.text += w;
                ++i;
                ++column;
            }
            current.push_back(std::move(token));
        }
    }
    // The last event may lack a line end or ';' after it.
    endEvent();
    return true;
}

// Whole-token integer, decimal or 0x hexadecimal, within [low, high].
bool parseInteger(const Token& token, long long low, long long high, long long* value) {
    // A quoted number counts as text, which lets pick tell a title such as "3" from the entry 3.
    if (token.quoted || token.text.empty()) return false;
    std::string_view digits = token.text;
    bool negative = false;
    // The sign comes before the 0x, so -0x10 reads as -16.
    if (digits.front() == '-' || digits.front() == '+') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // More than two characters are required, so a lone "0x" stays decimal and fails on its x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Catches a sign with nothing after it.
    if (digits.empty() || digits.size() > 16) return false;
    long long result = 0;
    for (char c : digits) {
        // Stays -1 for a character that is no digit of the base, so "1.5", "--3" and "12px" are
        // refused whole instead of being read up to the bad character.
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        result = result * base + digit;
        // Checked after each digit. The value entering a step is at most 2^40, so even times 16
        // plus 15 it stays far inside long long. The bound lies above the largest limit the
        // callers pass, 0xFFFFFFFF.
        if (result > (1LL << 40)) return false;
    }
    // The sign is applied before the range check, so low can be a true negative limit such as
    // INT32_MIN.
    if (negative) result = -result;
    if (result < low || result > high) return false;
    *value = result;
    return true;
}

// A key word of the script and the code the event carries for it.
struct KeyName {
    const char* name;
    uint32_t code;
};

// Names match exactly, lower case included. A bare 5 is the digit key 0x1035, not the code 5; that
// one has to be written 0x5.
constexpr KeyName kKeyNames[] = {
    {"0", 0x1030}, {"1", 0x1031}, {"2", 0x1032}, {"3", 0x1033}, {"4", 0x1034},
    {"5", 0x1035}, {"6", 0x1036}, {"7", 0x1037}, {"8", 0x1038}, {"9", 0x1039},
    {"shift", 0x1061}, {"ctrl", 0x1062}, {"up", 0x1091}, {"down", 0x1092},
    {"ctrl-a", 1}, {"ctrl-i", 9},
};

// Names are tried first, then a code, which must have the 0x form: a decimal 12 is an unknown key
// and not code 12. The result is written only on success.
bool parseKey(const Token& token, uint32_t* code) {
    if (!token.quoted) {
        for (const KeyName& name : kKeyNames) {
            if (token.text == name.name) {
                *code = name.code;
                return true;
            }
        }
    }
    // A quoted token can reach this test, but parseInteger turns it down. A signed code fails
    // here, as its first character is not '0'.
    if (token.text.size() > 2 && token.text[0] == '0' && (token.text[1] == 'x' || token.text[1] == 'X')) {
        long long value = 0;
        if (parseInteger(token, 0, 0xFFFF, &value)) {
            *code = uint32_t(value);
            return true;
        }
    }
    return false;
}

// Reads the tokens of one event against what its kind takes.
class EventReader {
public:
    // Keeps references to the caller's tokens and error text, so both must outlive the reader.
    // Each reading method either stores its value and steps on, or writes an error and returns
    // false without stepping, so callers chain them with &&.
    EventReader(const std::vector<Token>& tokens, std::string* error) : tokens_(tokens), error_(error) {}

    size_t remaining() const { return tokens_.size() - next_; }
    // Valid only while remaining() is above zero; it does no check of its own.
    const Token& peek() const { return tokens_[next_]; }

    // The limits are wider than int32_t so that a flag word can be given unsigned: 0xFFFFFFFF
    // passes and is stored as -1, the same 32 bits.
    bool integer(const char* what, long long low, long long high, int32_t* value) {
        if (!present(what)) return false;
        const Token& token = tokens_[next_];
        long long parsed = 0;
        if (!parseInteger(token, low, high, &parsed)) {
            fail(token, std::string("expected ") + what + ", found " + shown(token));
            return false;
        }
        *value = int32_t(parsed);
        ++next_;
        return true;
    }
    // X is read before Y, and a bad X stops the chain, so the message names the first mistake.
    bool coordinates(PanelEvent* event) {
        return integer("a number for X", INT32_MIN, INT32_MAX, &event->x) &&
               integer("a number for Y", INT32_MIN, INT32_MAX, &event->y);
    }
    bool key(PanelEvent* event) {
        if (!present("a key (a name or 0xCODE)")) return false;
        const Token& token = tokens_[next_];
        if (!parseKey(token, &event->key)) {
            fail(token, "unknown key " + shown(token) +
                            " (names: 0-9 shift ctrl up down ctrl-a ctrl-i, or a code 0x0000-0xFFFF)");
            return false;
        }
        ++next_;
        return true;
    }
    // Takes bare words as well as quoted ones: button Clear works, whereas button Clear All leaves
    // All behind for finished() to reject.
    bool text(const char* what, std::string* value) {
        if (!present(what)) return false;
        *value = tokens_[next_].text;
        ++next_;
        return true;
    }
    // A fixed word of the grammar. It has to be bare; the same letters in quotes are refused.
    bool word(const char* expected) {
        if (!present((std::string("\"") + expected + "\"").c_str())) return false;
        const Token& token = tokens_[next_];
        if (token.quoted || token.text != expected) {
            fail(token, std::string("expected \"") + expected + "\", found " + shown(token));
            return false;
        }
        ++next_;
        return true;
    }
    // Turns leftover tokens into an error, so a surplus argument is not silently dropped.
    bool finished() {
        if (next_ == tokens_.size()) return true;
        fail(tokens_[next_], "unexpected " + shown(tokens_[next_]) + " after the event");
        return false;
    }

private:
    // With no token left to point at, the error goes just behind the last one, counting the two
    // quotes of a quoted text. For "click 10" at the start of a line, the last token is at column
    // 7 and two characters long, so the message says column 9.
    bool present(const std::string& what) {
        if (next_ < tokens_.size()) return true;
        const Token& last = tokens_.back();
        int column = last.column + int(last.text.size()) + (last.quoted ? 2 : 0);
        *error_ = at(last.line, column) + ": expected " + what + " after \"" + tokens_.front().text + "\"";
        return false;
    }
    static std::string shown(const Token& token) { return "\"" + token.text + "\""; }
    void fail(const Token& token, const std::string& message) {
        *error_ = at(token.line, token.column) + ": " + message;
    }

    const std::vector<Token>& tokens_;
    std::string* error_;
    // Starts behind token 0, the event's name, which parseEvent has already read.
    size_t next_ = 1;
};

struct EventName {
    const char* name;
    PanelEventKind kind;
};

// PickByTitle and PickAt have no word of their own: pick enters as PickOnly and parseEvent refines
// it from the arguments. A new name must also be added to the list in the unknown-event message,
// which is spelled out separately.
constexpr EventName kEventNames[] = {
    {"click", PanelEventKind::Click},     {"press", PanelEventKind::Press},
    {"release", PanelEventKind::Release}, {"mouse", PanelEventKind::Mouse},
    {"move", PanelEventKind::Move},       {"key", PanelEventKind::Key},
    {"keydown", PanelEventKind::KeyDown}, {"keyup", PanelEventKind::KeyUp},
    {"pick", PanelEventKind::PickOnly},   {"button", PanelEventKind::Button},
    {"toggle", PanelEventKind::Toggle},   {"ok", PanelEventKind::Ok},
    {"cancel", PanelEventKind::Cancel},   {"close", PanelEventKind::Close},
    {"place", PanelEventKind::Place},     {"snapshot", PanelEventKind::Snapshot},
};

// Sets the event's position and kind from the first token, then lets the kind decide which
// arguments are read. On failure the event may be half filled, and parsePanelScript discards it.
bool parseEvent(const std::vector<Token>& tokens, PanelEvent* event, std::string* error) {
    const Token& head = tokens.front();
    event->line = head.line;
    event->column = head.column;
    bool known = false;
    if (!head.quoted) {
        for (const EventName& name : kEventNames) {
            if (head.text == name.name) {
                event->kind = name.kind;
                known = true;
            }
        }
    }
    if (!known) {
        *error = at(head.line, head.column) + ": unknown event \"" + head.text +
                 "\" (events: click press release mouse move key keydown keyup pick button toggle ok cancel "
                 "close place snapshot)";
        return false;
    }
    EventReader read(tokens, error);
    bool good = true;
    switch (event->kind) {
        case PanelEventKind::Click:
        case PanelEventKind::Move:
        case PanelEventKind::Place:
            good = read.coordinates(event);
            break;
        case PanelEventKind::Press:
            good = read.coordinates(event);
            event->flags = kPressFlags;
            break;
        case PanelEventKind::Release:
            good = read.coordinates(event);
            event->flags = kReleaseFlags;
            break;
        case PanelEventKind::Mouse:
            // The range spans signed and unsigned notation, so -1 and 0xFFFFFFFF give the same
            // word.
            good = read.coordinates(event) && read.integer("a flag word", INT32_MIN, 0xFFFFFFFFLL, &event->flags);
            break;
        case PanelEventKind::Key:
        case PanelEventKind::KeyDown:
        case PanelEventKind::KeyUp:
            good = read.key(event);
            break;
        case PanelEventKind::PickOnly:
            // The quotes decide the form. With pick "History" 2 the title goes to text and 2 to
            // entry; a bare History is reported as a missing entry number.
            if (read.remaining() > 0 && read.peek().quoted) {
                event->kind = PanelEventKind::PickByTitle;
                good = read.text("the popup's title", &event->text) &&
                       read.integer("an entry number", INT32_MIN, INT32_MAX, &event->entry);
            } else {
                good = read.integer("an entry number or a quoted popup title", INT32_MIN, INT32_MAX,
                                    &event->entry);
                // A lone number leaves the kind at PickOnly. With pick 2 at 40 60 the entry is 2,
                // x is 40 and y is 60; pick 2 3 fails because the word at is expected.
                if (good && read.remaining() > 0) {
                    event->kind = PanelEventKind::PickAt;
                    good = read.word("at") && read.coordinates(event);
                }
            }
            break;
        case PanelEventKind::Button:
            good = read.text("the button's label", &event->text);
            break;
        case PanelEventKind::Toggle:
            good = read.text("the check box's label", &event->text);
            break;
        case PanelEventKind::Snapshot:
            // Without a file the text stays empty, which marks a snapshot kept in memory.
            if (read.remaining() > 0) good = read.text("a file", &event->text);
            break;
        case PanelEventKind::Ok:
        case PanelEventKind::Cancel:
        case PanelEventKind::Close:
        default:
            break;
    }
    // The && keeps the first error: finished() would otherwise overwrite it with a complaint about
    // the tokens not yet read.
    return good && read.finished();
}

}  // namespace

// A byte no script holds (a NUL of a binary file, a control character), as
// "line 1:7: holds a NUL byte"; "" when there is none.
std::string controlByteProblem(const std::string& text) {
    int line = 1, column = 1;
    for (char c : text) {
        // Plain char may be signed; without this cast, bytes of 0x80 and above, as in UTF-8
        // labels, could turn into huge values through sign extension. As it is they lie above 0x7F
        // and pass.
        unsigned byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7F) {
            if (byte == 0) return at(line, column) + ": holds a NUL byte, which no script has";
            char words[64];
            std::snprintf(words, sizeof words, ": holds the control byte 0x%02X, which no script has", byte);
            return at(line, column) + words;
        }
        // Counts bytes the way tokenize does, so both kinds of message agree on a position.
        if (c == '\n') ++line, column = 1;
        else ++column;
    }
    return "";
}

bool parsePanelScript(const std::string& text, PanelScript* script, std::string* error) {
    std::string ignored;
    // Callers may pass null for the error; from here on the code can write to it without asking.
    if (!error) error = &ignored;
    // Runs ahead of the tokenizer, so a binary file is named as such instead of failing on some
    // odd word.
    if (std::string problem = controlByteProblem(text); !problem.empty()) {
        *error = problem;
        return false;
    }
    std::vector<std::vector<Token>> events;
    if (!tokenize(text, &events, error)) return false;
    // Built aside and moved out at the end, so a script with a mistake leaves the caller's one as
    // it was. The first bad event ends the parse.
    PanelScript parsed;
    for (const std::vector<Token>& tokens : events) {
        PanelEvent event;
        if (!parseEvent(tokens, &event, error)) return false;
        parsed.events.push_back(std::move(event));
    }
    *script = std::move(parsed);
    return true;
}

std::string eventPosition(const PanelEvent& event) { return at(event.line, event.column); }

// Returns a string literal, which the caller must not free. The key codes and event names in it
// are written by hand and do not follow the tables above.
const char* panelScriptHelp() {
    return R"(Panel event scripts: one event per line or ';'-separated; '#' comments;
quote texts with blanks ("Clear All"). Coordinates are panel pixels from the
top-left corner; the host's OK and Cancel buttons lie below the panel.
  click X Y           left click (press 0xA0, release 0x80); works host controls
  press X Y | release X Y | mouse X Y WORD | move X Y
                      raw calls of the panel's mouse functions
  key KEY | keydown KEY | keyup KEY
                      KEY: 0-9 (0x1030-0x1039), shift (0x1061), ctrl (0x1062),
                      up (0x1091), down (0x1092), ctrl-a (1), ctrl-i (9), 0xCODE
  pick "TITLE" N | pick N at X Y | pick N
                      choose entry N of a popup (by title, place, or the only one)
  button "LABEL" | toggle "LABEL"
                      click a button or a check box by its label
  ok | cancel | close the host's OK or Cancel button, or the close box
  place X Y           move the window on the screen
  snapshot FILE.png   write a picture of the panel
)";
}

}  // namespace modeler
