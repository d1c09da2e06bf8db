// The panel event script: what each event reads, and where a bad script is
// reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeler/panels/panel_script.h"

namespace {

using modeler::PanelEvent;
using modeler::PanelEventKind;
using modeler::PanelScript;

// Feeds short scripts to parsePanelScript and checks the events or the error that come back.
// Scripts that must parse go through one helper, which records a failure with the parser's message
// and hands the script back for field-by-field checks. Bad scripts call the parser directly, since
// there the returned error and the unchanged output are what is tested.
PanelScript parsed(const std::string& text) {
    PanelScript script;
    std::string error;
    // Not fatal: after a failed parse the caller still gets a script, so callers must check the
    // event count before indexing.
    EXPECT_TRUE(modeler::parsePanelScript(text, &script, &error)) << error;
    return script;
}

TEST(PanelScript, ReadsEveryEventWithItsArgumentsAndPosition) {
    PanelScript script = parsed(
        "click 10 20; press -3 0x10\n"
        "  release 4 5 # the rest is a comment; click 1 1\n"
        "mouse 1 2 0x20\n"
        "move 7 8; key 4; keydown shift; keyup 0x1062; key ctrl-i\n"
        "pick \"History\" 2; pick 1 at 70 80; pick 0\n"
        "button \"Clear All\"; toggle \"Update \\\"VNorms\\\"\"\n"
        "ok;cancel;close; place 300 200; snapshot out/panel.png; snapshot \"a b.png\"; snapshot\n");
    const std::vector<PanelEvent>& e = script.events;
    // Fatal, because the indexing below would run past a shorter list. The "click 1 1" behind the
    // # must not count, or there would be 22.
    ASSERT_EQ(e.size(), 21u);
    EXPECT_EQ(e[0].kind, PanelEventKind::Click);
    EXPECT_EQ(e[0].x, 10);
    EXPECT_EQ(e[0].y, 20);
    EXPECT_EQ(e[1].kind, PanelEventKind::Press);
    EXPECT_EQ(e[1].x, -3);
    EXPECT_EQ(e[1].y, 16);
    // The script gives press no flags of its own, so this value comes from the event kind; mouse
    // below takes its flags from the text.
    EXPECT_EQ(e[1].flags, 0xA0);
    EXPECT_EQ(e[1].line, 1);
    // Columns count from 1 and point at the event's name: "click 10 20;" fills 1 to 12, a blank is
    // 13, so press starts at 14.
    EXPECT_EQ(e[1].column, 14);
    EXPECT_EQ(e[2].kind, PanelEventKind::Release);
    EXPECT_EQ(e[2].flags, 0x80);
    EXPECT_EQ(e[2].line, 2);
    EXPECT_EQ(e[2].column, 3);
    EXPECT_EQ(e[3].kind, PanelEventKind::Mouse);
    EXPECT_EQ(e[3].flags, 0x20);
    EXPECT_EQ(e[4].kind, PanelEventKind::Move);
    EXPECT_EQ(e[5].kind, PanelEventKind::Key);
    // A lone digit names a key, not a code: 4 gives 0x1030 + 4.
    EXPECT_EQ(e[5].key, 0x1034u);
    EXPECT_EQ(e[6].kind, PanelEventKind::KeyDown);
    EXPECT_EQ(e[6].key, 0x1061u);
    EXPECT_EQ(e[7].kind, PanelEventKind::KeyUp);
    EXPECT_EQ(e[7].key, 0x1062u);
    // ctrl with a letter gives the letter's place in the alphabet, and i is the ninth.
    EXPECT_EQ(e[8].key, 9u);
    EXPECT_EQ(e[9].kind, PanelEventKind::PickByTitle);
    EXPECT_EQ(e[9].text, "History");
    EXPECT_EQ(e[9].entry, 2);
    EXPECT_EQ(e[10].kind, PanelEventKind::PickAt);
    EXPECT_EQ(e[10].entry, 1);
    EXPECT_EQ(e[10].x, 70);
    EXPECT_EQ(e[11].kind, PanelEventKind::PickOnly);
    EXPECT_EQ(e[12].kind, PanelEventKind::Button);
    EXPECT_EQ(e[12].text, "Clear All");
    EXPECT_EQ(e[13].kind, PanelEventKind::Toggle);
    EXPECT_EQ(e[13].text, "Update \"VNorms\"");
    EXPECT_EQ(e[14].kind, PanelEventKind::Ok);
    EXPECT_EQ(e[15].kind, PanelEventKind::Cancel);
    EXPECT_EQ(e[16].kind, PanelEventKind::Close);
    EXPECT_EQ(e[17].kind, PanelEventKind::Place);
    EXPECT_EQ(e[18].text, "out/panel.png");
    EXPECT_EQ(e[19].text, "a b.png");
    EXPECT_EQ(e[20].kind, PanelEventKind::Snapshot);
    // A snapshot without a path is valid and leaves the text empty.
    EXPECT_EQ(e[20].text, "");
}

TEST(PanelScript, KeyNamesGiveTheHostCodes) {
    PanelScript script = parsed("key 0; key 9; key shift; key ctrl; key up; key down; key ctrl-a; key 0xFFFF");
    std::vector<uint32_t> codes;
    for (const PanelEvent& event : script.events) codes.push_back(event.key);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x1030, 0x1039, 0x1061, 0x1062, 0x1091, 0x1092, 1, 0xFFFF}));
}

TEST(PanelScript, EmptyScriptsAndBlankLinesHoldNoEvents) {
    EXPECT_TRUE(parsed("").events.empty());
    EXPECT_TRUE(parsed(" ;; \n# only a comment\n\t\n").events.empty());
}

// One failing script and the text its error message must begin with.
struct BadScript {
    const char* text;
    const char* error;
};

TEST(PanelScript, ReportsTheFirstMistakeWithItsLineAndColumn) {
    // A missing argument is reported just past the text: "click 1" has 7 characters, hence column
    // 8. A wrong one is reported where it starts.
    const std::vector<BadScript> cases = {
        {"clik 1 2", "line 1:1: unknown event \"clik\""},
        {"ok\nclick 1", "line 2:8: expected a number for Y after \"click\""},
        {"click 1 two", "line 1:9: expected a number for Y, found \"two\""},
        {"ok; close now", "line 1:11: unexpected \"now\" after the event"},
        {"key 0x10000", "line 1:5: unknown key \"0x10000\""},
        {"key F1", "line 1:5: unknown key \"F1\""},
        {"keydown", "line 1:8: expected a key (a name or 0xCODE) after \"keydown\""},
        {"button \"Clear All", "line 1:8: the quoted text is not closed on its line"},
        {"pick \"Used\"", "line 1:12: expected an entry number after \"pick\""},
        {"pick 2 on 4 5", "line 1:8: expected \"at\", found \"on\""},
        {"pick 2 at 4", "line 1:12: expected a number for Y after \"pick\""},
        {"click 99999999999 1", "line 1:7: expected a number for X, found \"99999999999\""},
        {"\"ok\"", "line 1:1: unknown event \"ok\""},
        {"toggle", "line 1:7: expected the check box's label after \"toggle\""},
    };
    for (const BadScript& bad : cases) {
        PanelScript script;
        script.events.resize(3);  // untouched on failure
        std::string error;
        EXPECT_FALSE(modeler::parsePanelScript(bad.text, &script, &error)) << bad.text;
        // Searching back from position 0 can match only at the start, so a message may go on after
        // the expected text.
        EXPECT_EQ(error.rfind(bad.error, 0), 0u) << bad.text << " gave: " << error;
        EXPECT_EQ(script.events.size(), 3u);
    }
}

}  // namespace
