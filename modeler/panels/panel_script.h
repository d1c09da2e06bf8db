// The event script a modal panel runs in the stand-in: what a user would do
// with the mouse and keyboard while the panel is open, one event after the
// other.
//
// Language. Events are separated by line ends or ';'. '#' starts a comment up
// to the end of its line. Words are separated by blanks; a text with blanks
// goes in double quotes ("Clear All", with \" and \\ inside). Numbers are
// decimal (an optional '-') or hexadecimal (0x1F). Coordinates are panel
// coordinates: (0, 0) is the panel's top-left corner; the host's OK and Cancel
// buttons lie below the panel's own height.
//
//   click X Y          a left click: press then release at (X, Y). On a host
//                      button, check box or popup it works that control (a
//                      popup's list opens and closes without a choice; OK and
//                      Cancel end the run); anywhere else the panel's
//                      mouse-button function gets the press and the release.
//   press X Y          the mouse-button function alone, flag word 0xA0
//   release X Y        the mouse-button function alone, flag word 0x80
//   mouse X Y WORD     the mouse-button function with any flag word
//   move X Y           the mouse-move function, flag word 0
//   key KEY            key press then key release
//   keydown KEY        key press alone
//   keyup KEY          key release alone
//   pick "TITLE" N     choose entry N of the popup whose label, or whose
//                      text for entry -1 (its title, e.g. "History"), is TITLE
//   pick N at X Y      choose entry N of the popup at (X, Y)
//   pick N             choose entry N of the panel's only popup
//   button "LABEL"     click the button with that label
//   toggle "LABEL"     click the check box with that label
//   ok                 the host's OK button (panels opened with host buttons)
//   cancel             the host's Cancel button (the same panels)
//   close              the window's close box
//   place X Y          the user drags the window to screen position (X, Y)
//   snapshot [FILE]    a picture of the panel as it stands, as PNG; without a
//                      file it is only kept in memory for tests
//
// KEY is a 16-bit code (0x1034) or a name: "0" to "9" (the digit keys,
// 0x1030 to 0x1039), "shift" (0x1061), "ctrl" (0x1062), "up" (0x1091),
// "down" (0x1092), "ctrl-a" (1) and "ctrl-i" (9).
//
// Flag words delivered to the mouse-button function: 0xA0 for a left press
// (0x20 button down, 0x80 left button) and 0x80 for its release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modeler {

enum class PanelEventKind {
    Click,
    Press,
    Release,
    Mouse,
    Move,
    Key,
    KeyDown,
    KeyUp,
    PickByTitle,
    PickAt,
    PickOnly,
    Button,
    Toggle,
    Ok,
    Cancel,
    Close,
    Place,
    Snapshot,
};

constexpr int32_t kPressFlags = 0xA0;
constexpr int32_t kReleaseFlags = 0x80;

struct PanelEvent {
    PanelEventKind kind = PanelEventKind::Close;
    int32_t x = 0;
    int32_t y = 0;
    int32_t flags = 0;   // mouse
    uint32_t key = 0;    // key, keydown, keyup
    int32_t entry = 0;   // pick
    std::string text;    // popup title, control label or snapshot file
    int line = 0;        // where the event starts in the script, from 1
    int column = 0;
};

struct PanelScript {
    std::vector<PanelEvent> events;
};

// Parses the whole script; false with "line L:C: what is wrong" in *error.
bool parsePanelScript(const std::string& text, PanelScript* script, std::string* error);

// "line L:C" of an event, for messages about it.
std::string eventPosition(const PanelEvent& event);

// The language in a few lines, for a command line's help.
const char* panelScriptHelp();

}  // namespace modeler
