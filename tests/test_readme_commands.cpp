// Every command line of the README's code blocks still works: the ones a
// user types against the shipped examples are run for real in a scratch
// folder (with a few stand-ins for the user's own files), in the README's
// order, and must succeed; the synopsis lines may name only options the
// command's --help lists; the build, test and benchmark commands that other
// runs carry out (.ci/run, the install test) must name files, options and
// targets that exist. A line that fits none of these fails the test, so a
// new command cannot go into the README unchecked. The commands quoted in
// the text name only commands and options there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qxtest::contains;
using qxtest::inQuotes;

fs::path sourceRoot() { return fs::path(qxtest::examplePath("x")).parent_path().parent_path(); }

struct ReadmeLine {
    int number;        // of its first line in the file
    std::string text;  // continuation lines (ending in \) joined
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::string trimmed(std::string text) {
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// "name = value", as a job system's description holds them.
bool isSettingLine(const std::string& text) {
    size_t name = text.find_first_of(" =");
    return name != std::string::npos && name > 0 && text.find_first_not_of(' ', name) == text.find('=', name) &&
           text.find_first_of("-/'\"") > name;
}

// Whether the text ends inside single or double quotes (a comment's
// apostrophes aside).
bool openQuote(const std::string& text) {
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!quote && c == '#' && (i == 0 || text[i - 1] == ' ')) break;
        if (quote ? c == quote : (c == '\'' || c == '"')) quote = quote ? 0 : c;
    }
    return quote != 0;
}

// The lines of the code blocks (indented by four blanks after a blank
// line), without the blocks of JSON, printed output and event scripts.
std::vector<ReadmeLine> codeLines(const std::string& readme) {
    std::vector<ReadmeLine> lines;
    std::istringstream in(readme);
    std::string line, previous;
    bool inBlock = false, skipBlock = false;
    int number = 0;
    ReadmeLine pending{0, ""};
    while (std::getline(in, line)) {
        ++number;
        const bool code = startsWith(line, "    ") && (inBlock || trimmed(previous).empty());
        if (!code && !trimmed(line).empty()) inBlock = false;
        previous = line;
        if (!code) continue;
        std::string text = trimmed(line);
        if (!inBlock) {
            // JSON, a program's output, an event script, a job description
            // (`key = value`): not commands.
            skipBlock = startsWith(text, "{") || startsWith(text, "timing:") || startsWith(text, "key ") ||
                        isSettingLine(text);
            inBlock = true;
        }
        if (skipBlock) continue;
        // A synopsis goes on with its options aligned under it.
        if (pending.text.empty() && startsWith(text, "[") && !lines.empty()) {
            lines.back().text += " " + text;
            continue;
        }
        if (pending.text.empty()) pending.number = number;
        bool continues = !text.empty() && text.back() == '\\';
        if (continues) text.pop_back();
        pending.text += (pending.text.empty() ? "" : " ") + trimmed(text);
        // A quoted text may go on over lines of its own.
        continues = continues || openQuote(pending.text);
        if (!continues) {
            lines.push_back(pending);
            pending = {0, ""};
        }
    }
    return lines;
}

// The words of a command as the shell splits them (quotes removed).
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> result;
    std::string word;
    bool any = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote) quote = 0;
            else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            any = true;
        } else if (c == ' ') {
            if (any || !word.empty()) result.push_back(word);
            word.clear();
            any = false;
        } else if (c == '#' && word.empty() && !any) {
            break;  // a comment
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) result.push_back(word);
    return result;
}

// The parts of a line joined by && (outside quotes).
std::vector<std::string> commandParts(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote ? c == quote : (c == '\'' || c == '"')) quote = quote ? 0 : c;
        if (!quote && line.compare(i, 4, " && ") == 0) {
            parts.push_back(trimmed(line.substr(start, i - start)));
            start = i + 4;
        }
    }
    parts.push_back(trimmed(line.substr(start)));
    return parts;
}

// A synopsis names what to fill in: SERVER, OBJECT..., [--quiet].
bool isSynopsis(const std::string& command) {
    if (contains(command, "[")) return true;
    for (const std::string& word : words(command)) {
        std::string letters;
        for (char c : word)
            if (c != '.' && c != ',' && c != '|') letters += c;
        if (letters.size() >= 3 && letters.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
            return true;
    }
    return false;
}

// Commands that other runs carry out, and what carries each out.
struct RunElsewhere {
    const char* start;
    const char* where;
};
const RunElsewhere kRunElsewhere[] = {
    {"scripts/build.sh", "scripts/test.sh, which .ci/run runs"},
    {"scripts/test.sh", ".ci/run"},
    {"cmake --install build --prefix", "the test install_prefix (cmake/QxInstallCheck.cmake)"},
    {"~/shadeloom/bin/shadeloom", "the test install_prefix runs info and run from the prefix"},
    {"cmake -S . -B build-win64-release", "the Win64 build of scripts/test.sh --win64, with the same toolchain"},
    {"ninja -C build-win64-release", "the Win64 build"},
    {"cmake -S . -B build-release", "the benchmarks' build, by hand"},
    {"ninja -C build-release", "the benchmarks' build, by hand"},
    {"build-release/bin/", "the benchmarks, by hand"},
    {"apt-get install", "installing a package, by hand"},
    {"bench/compare_blender.sh", "the comparison with Blender, by hand"},
    {"bench/files_table.sh", "the object files' table, by hand"},
    {"CC=clang CXX=clang++ cmake -S . -B build-fuzz", ".ci/run, which builds the fuzz targets so"},
    {"ninja -C build-fuzz", ".ci/run"},
    {"build-fuzz/bin/", ".ci/run runs each target from its corpus"},
    {"cmake --install build-win64-release", "the install check of the plug-in alone"},
    {"scripts/package.sh", "the test that unpacks the release packages"},
    {"parallel ", "the test that runs the GNU parallel recipe against an sshd of its own"},
    {"sbatch ", "a Slurm cluster, by hand"},
    {"condor_submit ", "an HTCondor pool, by hand"},
    {"awk -f \"$QX/share/qx-shadeloom/batch_totals.awk\"", "the farm recipes' test adds up both recipes' totals with it"},
};

// Shell commands a recipe prepares its files with, run as they stand.
const char* const kShellCommands[] = {"mkdir", "find", "split", "ls", "sort"};

std::string fileText(const fs::path& path) { return qxtest::fileText(path.string()); }

// The text as one word for sh, whatever it holds.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A build target the project defines: a program of bench/, fuzz/ or tests/
// (one per source file), or one a CMake file adds by name.
bool knownTarget(const std::string& name) {
    for (const char* folder : {"bench", "fuzz", "tests"})
        if (fs::exists(sourceRoot() / folder / (name + ".cpp"))) return true;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot())) {
        std::string path = entry.path().generic_string();
        if (contains(path, "/build") || contains(path, "/.git") || contains(path, "node_modules")) continue;
        if (entry.path().filename() != "CMakeLists.txt") continue;
        std::string text = fileText(entry.path());
        if (contains(text, "(" + name + " ") || contains(text, "(" + name + ")")) return true;
    }
    return false;
}

// What a command that is not run here names must exist: the repository's
// files, the -D options of the top CMakeLists.txt, ninja's targets, the
// programs of a build's bin folder.
void checkNamesExist(const std::string& command) {
    const std::string cmake = fileText(sourceRoot() / "CMakeLists.txt");
    std::vector<std::string> all = words(command);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& word = all[i];
        SCOPED_TRACE(word);
        if (startsWith(word, "scripts/") || startsWith(word, "bench/") || startsWith(word, "cmake/") ||
            startsWith(word, "fuzz/") || startsWith(word, "examples/")) {
            EXPECT_TRUE(fs::exists(sourceRoot() / word.substr(0, word.find('='))));
        }
        if (startsWith(word, "-DQX_")) {
            EXPECT_TRUE(contains(cmake, "option(" + word.substr(2, word.find('=') - 2) + " "));
        }
        if (size_t bin = word.find("/bin/"); bin != std::string::npos && !startsWith(word, "~")) {
            EXPECT_TRUE(knownTarget(word.substr(bin + 5)));
        }
        if (all[0] == "ninja" && i >= 3) {
            EXPECT_TRUE(knownTarget(word));
        }
    }
}

// The option words of a synopsis ("[--render" → "--render") are in the
// command's help.
void checkSynopsisOptions(const std::string& command, const std::string& help) {
    for (std::string word : words(command)) {
        word.erase(0, std::min(word.find_first_not_of("["), word.size()));
        if (word.size() < 2 || word[0] != '-' || word == "-") continue;
        word = word.substr(0, word.find_first_of("]=|"));
        EXPECT_TRUE(contains(help, word + " ") || contains(help, word + ",") || contains(help, word + "\n"))
            << word << " is not in the help";
    }
}

// The user's own files the README's commands name, stood in for by the
// shipped examples.
void fillUsersFolder(const fs::path& dir) {
    fs::copy(sourceRoot() / "examples", dir / "examples");
    fs::copy_file(sourceRoot() / "examples" / "cylinder.obj", dir / "model.obj");
    fs::copy_file(sourceRoot() / "examples" / "cylinder.obj", dir / "in.obj");
    fs::create_directories(dir / "assets");
    fs::copy_file(sourceRoot() / "examples" / "bevelled_box.lwo", dir / "assets" / "bevelled_box.lwo");
    fs::copy_file(sourceRoot() / "examples" / "two_layers.lwo", dir / "assets" / "two_layers.lwo");
    fs::create_directories(dir / "from_blender");
    fs::copy_file(sourceRoot() / "examples" / "cylinder.obj", dir / "from_blender" / "cylinder.obj");
}

TEST(ReadmeCommands, EveryCommandLineStillWorks) {
#ifdef _WIN32
    GTEST_SKIP() << "the README's commands are shell lines; they run on Linux";
#else
    const std::vector<ReadmeLine> lines = codeLines(fileText(sourceRoot() / "README.md"));
    ASSERT_GT(lines.size(), 20u);
    qxtest::ScratchFolder folder;
    fillUsersFolder(folder.path);
    const std::string bin = fs::path(qxtest::shadeloomPath()).parent_path().string();
    size_t ran = 0;
    for (const ReadmeLine& line : lines) {
        SCOPED_TRACE("README.md:" + std::to_string(line.number) + ": " + line.text);
        for (std::string part : commandParts(line.text)) {
            bool elsewhere = false;
            for (const RunElsewhere& known : kRunElsewhere)
                elsewhere = elsewhere || startsWith(part, known.start);
            if (elsewhere) {
                checkNamesExist(part);
                continue;
            }
            if (startsWith(part, "build/bin/shadeloom ")) part = part.substr(10);
            std::vector<std::string> command = words(part);
            ASSERT_FALSE(command.empty());
            bool shell = std::find(std::begin(kShellCommands), std::end(kShellCommands), command[0]) !=
                         std::end(kShellCommands);
            if (command[0] != "shadeloom" && !shell) {
                ADD_FAILURE() << "a command this test does not know how to check: give it a rule here";
                continue;
            }
            if (isSynopsis(part)) {
                std::string sub = command.size() > 1 && command[1][0] != '-' ? command[1] : "";
                qxtest::ShadeloomRun help = qxtest::runShadeloom(sub + " --help", "readme_help_");
                checkSynopsisOptions(part, help.out);
                continue;
            }
            // The README's /tmp stands for the scratch folder.
            for (size_t at = 0; (at = part.find("/tmp/", at)) != std::string::npos; at += folder.path.size() + 1)
                part.replace(at, 5, folder.path + "/");
            const std::string log = folder.file(".readme_line.log");
            int code = qxtest::shellExitCode("cd " + inQuotes(folder.path) + " && PATH=" + inQuotes(bin) +
                                             ":\"$PATH\" sh -c " + shellQuoted(part) + " > " + inQuotes(log) + " 2>&1");
            EXPECT_EQ(code, 0) << qxtest::fileText(log);
            ++ran;
        }
    }
    EXPECT_GT(ran, 15u);
#endif
}

// The commands quoted in the README's text (`shadeloom ...` spans, which
// may break over a line), with the line each starts on.
std::vector<ReadmeLine> inlineCommands(const std::string& readme) {
    std::vector<ReadmeLine> spans;
    std::istringstream in(readme);
    std::string line, previous, paragraph;
    bool inBlock = false;
    int number = 0;
    std::vector<int> lineOf;  // the line of each character of the paragraph
    auto take = [&] {
        for (size_t open = 0; (open = paragraph.find('`', open)) != std::string::npos;) {
            size_t close = paragraph.find('`', open + 1);
            if (close == std::string::npos) break;
            std::string span = paragraph.substr(open + 1, close - open - 1);
            if (startsWith(span, "shadeloom ")) spans.push_back({lineOf[open], span});
            open = close + 1;
        }
        paragraph.clear();
        lineOf.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        const bool code = startsWith(line, "    ") && (inBlock || trimmed(previous).empty());
        inBlock = code || (inBlock && trimmed(line).empty());
        previous = line;
        if (code || trimmed(line).empty()) {
            take();
            continue;
        }
        std::string text = (paragraph.empty() ? "" : " ") + trimmed(line);
        paragraph += text;
        lineOf.insert(lineOf.end(), text.size(), number);
    }
    take();
    return spans;
}

// A command quoted in the text names a command there is and only options it
// takes; it is not run, since it names the user's files.
TEST(ReadmeCommands, EveryCommandInTheTextNamesWhatThereIs) {
    const std::vector<ReadmeLine> spans = inlineCommands(fileText(sourceRoot() / "README.md"));
    ASSERT_GT(spans.size(), 5u);
    const std::string commands = qxtest::runShadeloom("help", "readme_help_").out;
    for (const ReadmeLine& span : spans) {
        SCOPED_TRACE("README.md:" + std::to_string(span.number) + ": " + span.text);
        std::vector<std::string> command = words(span.text);
        ASSERT_GE(command.size(), 2u);
        std::string sub = command[1][0] != '-' && !isSynopsis(command[1]) ? command[1] : "";
        if (!sub.empty() && sub != "help") {
            EXPECT_TRUE(contains(commands, "\n  " + sub + " ")) << commands;
        }
        if (sub == "help") sub = "";
        checkSynopsisOptions(span.text, qxtest::runShadeloom(sub + " --help", "readme_help_").out);
    }
}

}  // namespace
