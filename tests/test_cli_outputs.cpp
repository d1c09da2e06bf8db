// The command line never loses a user's file: a run that fails (exit 1 or 2)
// leaves every output path byte for byte as it was and no other file behind,
// and outputs that cannot be written are refused before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/bin_dir.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using qxtest::fileText;
using qxtest::contains;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;

using qxtest::shadeloom;

// Every case runs in a folder of its own holding the example objects, and an
// output file with known bytes where the case names one.
struct FailedRun {
    std::string name;
    std::string arguments;  // "{dir}" stands for the case's folder; see expand
    int exitCode;
    std::string cause;  // standard error names it
    std::string shellFirst = "";  // run in the same shell before the program
};

// The arguments as both sh and cmd.exe hand them over: {dir} replaced, and
// each '...' made a double-quoted argument with its own quotes escaped.
std::string expand(const std::string& arguments, const std::string& dir) {
    std::string text = arguments;
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    std::string portable;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'') quoted = !quoted;
        portable += c == '\'' ? std::string("\"") : quoted && c == '"' ? std::string("\\\"") : std::string(1, c);
    }
    return portable;
}

void fillFolder(const qxtest::ScratchFolder& scratch) {
    for (const char* example : {"cylinder.json", "cylinder.obj", "curve_among_faces.json", "bevelled_box.json"})
        std::filesystem::copy_file(qxtest::examplePath(example), scratch.file(example));
    qxtest::writeFileBytes(scratch.file("out.json"), "{\"kept\": \"the bytes before the run\"}\n");
    qxtest::writeFileBytes(scratch.file("out.obj"), "# kept: the bytes before the run\n");
    qxtest::writeFileBytes(scratch.file("picture.png"), "not a picture, kept as it is\n");
    qxtest::writeFileBytes(scratch.file("events.txt"), "key 1\n");
    std::filesystem::create_directory(scratch.file("folder"));
    std::filesystem::create_directory(scratch.file("folder.obj"));
    qxtest::writeFileBytes(scratch.file("packed.obj"), std::string("\x1f\x8b\x08\0\0\0\0\0", 8));
}

std::map<std::string, std::string> folderBytes(const qxtest::ScratchFolder& scratch) {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : scratch.names()) bytes[name] = fileText(scratch.file(name));
    return bytes;
}

// The names of the files that changed, appeared or went, "" when none did.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string changed;
    for (const auto& [name, bytes] : after) {
        auto old = before.find(name);
        if (old == before.end()) changed += " appeared: " + name;
        else if (old->second != bytes) changed += " changed: " + name;
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) changed += " went: " + name;
    return changed;
}

TEST(CliOutputs, AFailedOrRefusedRunChangesNoFileAndLeavesNoneBehind) {
    const std::vector<FailedRun> cases = {
        {"unknown button, saved onto its input",
         "run QX_EditSmGroups {dir}/cylinder.obj --events 'button \"Nope\"' -o {dir}/cylinder.obj", 2,
         "has no button labelled \"Nope\""},
        {"the plug-in shows an error", "run QX_UpdateVNorms {dir}/curve_among_faces.json -o {dir}/out.json", 1,
         "primitives other than polygons"},
        {"an error with pictures asked for",
         "run QX_UpdateVNorms {dir}/curve_among_faces.json --render {dir}/picture.png -o {dir}/new.json", 1,
         "nothing was written"},
        {"a panel left open with a snapshot",
         "run QX_EditSmGroups {dir}/cylinder.json --events 'key 1; snapshot {dir}/during.png' --snapshot "
         "{dir}/picture.png -o {dir}/out.json",
         2, "the script ended with the panel open; end it with ok, cancel or close"},
        {"a pick the popup lacks", "run QX_SelBySmGroup {dir}/cylinder.json --events 'pick \"Used\" 99; ok' -o {dir}/out.json",
         2, "the popup \"Used\" has no entry 99"},
        {"a script file that is a folder", "run QX_EditSmGroups {dir}/cylinder.json --events @{dir}/folder -o {dir}/out.json",
         2, "it is a folder"},
        {"a script file that is missing", "run QX_EditSmGroups {dir}/cylinder.json --events @{dir}/none.txt -o {dir}/out.json",
         2, "no such file"},
        {"a script that ends with the panel open, from a file",
         "run QX_EditSmGroups {dir}/cylinder.json --events @{dir}/events.txt -o {dir}/out.json", 2,
         "the script ended with the panel open"},
        {"a panel command without a script", "run QX_EditSmGroups {dir}/cylinder.json -o {dir}/out.json", 2,
         "QX_EditSmGroups opens a panel, which takes its"},
        {"nan smoothing angle", "run QX_UpdateVNorms {dir}/cylinder.obj --smoothing-angle nan -o {dir}/out.json", 2,
         "from 0 to 180"},
        {"infinite smoothing angle", "run QX_UpdateVNorms {dir}/cylinder.obj --smoothing-angle inf -o {dir}/out.json", 2,
         "from 0 to 180"},
        {"overflowing smoothing angle", "run QX_UpdateVNorms {dir}/cylinder.obj --smoothing-angle 1e400 -o {dir}/out.json",
         2, "from 0 to 180"},
        {"negative smoothing angle", "render {dir}/cylinder.obj --smoothing-angle -1 -o {dir}/picture.png", 2,
         "from 0 to 180"},
        {"smoothing angle past 180", "run QX_UpdateVNorms {dir}/cylinder.obj --smoothing-angle 180.5 -o {dir}/out.obj", 2,
         "from 0 to 180"},
        {"empty output", "run QX_UpdateVNorms {dir}/cylinder.json -o ''", 2, "the output path is empty"},
        {"missing folder", "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/missing/x.obj", 2, "does not exist"},
        {"output is a folder", "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/folder", 2, "cannot write this kind"},
        {"output is a folder with an object's name", "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/folder.obj", 2,
         "folder.obj is a folder"},
        {"gzip data as OBJ, saved onto an object", "run QX_UpdateVNorms {dir}/packed.obj -o {dir}/out.obj", 2, "gzip"},
        {"unknown extension", "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/out.xyz", 2,
         "cannot write this kind of file (writes: .json, .obj"},
        {"render into a .jpg", "render {dir}/cylinder.json -o {dir}/r.jpg", 2, "give the file the extension .png"},
        {"run --render into a .jpg", "run QX_UpdateVNorms {dir}/cylinder.json --render {dir}/r.jpg -o {dir}/out.json", 2,
         "--render: "},
        {"snapshot into a missing folder",
         "run QX_EditSmGroups {dir}/cylinder.json --events 'ok' --snapshot {dir}/missing/p.png -o {dir}/out.json", 2,
         "--snapshot: "},
        {"a script's snapshot into a .gif",
         "run QX_EditSmGroups {dir}/cylinder.json --events 'snapshot {dir}/p.gif; ok' -o {dir}/out.json", 2,
         "line 1:1: snapshot: "},
        {"an input that cannot be read", "run QX_UpdateVNorms {dir}/none.obj -o {dir}/out.obj", 2, "none.obj"},
        {"one picture named by --snapshot and --render",
         "run QX_EditSmGroups {dir}/cylinder.json --events 'ok' --snapshot {dir}/picture.png --render "
         "{dir}/picture.png -o {dir}/out.json",
         2, "--render {dir}/picture.png and --snapshot {dir}/picture.png name the same file"},
        {"a script's snapshot onto --render's picture, by another spelling",
         "run QX_EditSmGroups {dir}/cylinder.json --events 'snapshot {dir}/folder/../picture.png; ok' --render "
         "{dir}/picture.png",
         2, "name the same file"},
    };
    for (const FailedRun& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::ScratchFolder scratch;
        fillFolder(scratch);
        std::map<std::string, std::string> before = folderBytes(scratch);
        ShadeloomRun run = shadeloom(expand(c.arguments, scratch.path));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, expand(c.cause, scratch.path))) << run.err;
        EXPECT_EQ(changes(before, folderBytes(scratch)), "");
    }
}

#ifndef _WIN32
// Past the file-size limit the save fails with the system's reason, and the
// file it would have replaced, here its own input, stays whole.
TEST(CliOutputs, ASaveCutShortByTheFileSizeLimitKeepsTheFileAsItWas) {
    qxtest::ScratchFolder scratch;
    qxtest::writeGridObj(scratch.file("s.obj"), 60);
    std::map<std::string, std::string> before = folderBytes(scratch);
    ASSERT_GT(before["s.obj"].size(), 102400u);
    std::string s = inQuotes(scratch.file("s.obj"));
    ShadeloomRun run = qxtest::runShadeloomAfter("ulimit -f 100", "run QX_UpdateVNorms " + s + " -o " + s, "cli_outputs_");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "too large")) << run.err;
    EXPECT_EQ(changes(before, folderBytes(scratch)), "");

    // All or none: the picture fits within the limit and is written first;
    // when the object then fails, the picture is never put in place.
    qxtest::writeFileBytes(scratch.file("picture.png"), "the picture before the run\n");
    before = folderBytes(scratch);
    run = qxtest::runShadeloomAfter("ulimit -f 100",
                                    "run QX_UpdateVNorms " + s + " --render " + inQuotes(scratch.file("picture.png")) +
                                        " --render-size 64x48 -o " + inQuotes(scratch.file("new.obj")),
                                    "cli_outputs_");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.out, "picture ")) << "the picture was not written before the object: " << run.out;
    EXPECT_TRUE(contains(run.err, "every output is as it was before the run")) << run.err;
    EXPECT_EQ(changes(before, folderBytes(scratch)), "");
}

// Standard output that cannot take the summary or the object fails the run
// with exit code 2, and then no file is written either.
TEST(CliOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
    qxtest::ScratchFolder scratch;
    std::string input = inQuotes(qxtest::examplePath("cylinder.json")), saved = inQuotes(scratch.file("out.json"));
    for (const std::string& output : {"-o " + saved, std::string("-o - --output-format obj")}) {
        SCOPED_TRACE(output);
        ShadeloomRun run = qxtest::runShadeloomAfter("exec >/dev/full", "run QX_UpdateVNorms " + input + " " + output,
                                                     "cli_outputs_");
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(contains(run.err, "No space left on device")) << run.err;
        EXPECT_TRUE(scratch.names().empty());
    }
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// shadeloom run as the user "nobody", for a test run as root.
ShadeloomRun asNobody(const std::string& arguments) {
    static const qxtest::ScratchFolder streams;
    chmod(streams.path.c_str(), 0777);
    std::string out = streams.file("stdout.txt"), err = streams.file("stderr.txt");
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + inQuotes(qxtest::shadeloomPath()) +
                          " " + arguments + " > " + inQuotes(out) + " 2> " + inQuotes(err);
    int status = std::system(command.c_str());
    ShadeloomRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
}

// What a save does with each kind of target it may meet. As root the
// refusals are checked as the unprivileged user "nobody" as well.
TEST(CliOutputs, EachKindOfTargetIsSavedThroughOrRefusedAsItShouldBe) {
    const bool root = geteuid() == 0;
    const uid_t nobody = 65534;
    struct Target {
        std::string name;
        std::function<void(const qxtest::ScratchFolder&)> setUp;  // out.obj is the target
        std::string options;
        bool asNobody;
        int exitCode;
        std::string message;  // on standard error
        std::function<void(const qxtest::ScratchFolder&)> check;
    };
    const std::string old = "# the bytes before\n";
    auto isNew = [](const std::string& path) { return contains(fileText(path), "\nf "); };
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info;
    };
    std::vector<Target> targets = {
        {"a symbolic link: the file it names is saved, the link stays",
         [&](const qxtest::ScratchFolder& s) {
             std::filesystem::create_directory(s.file("real"));
             qxtest::writeFileBytes(s.file("real/t.obj"), old);
             std::filesystem::create_symlink("real/t.obj", s.file("out.obj"));
         },
         "", false, 0, "",
         [&](const qxtest::ScratchFolder& s) {
             EXPECT_TRUE(std::filesystem::is_symlink(s.file("out.obj")));
             EXPECT_TRUE(isNew(s.file("real/t.obj")));
             EXPECT_EQ(namesIn(s.file("real")), std::vector<std::string>{"t.obj"});
         }},
        {"a dangling link: refused, naming the link",
         [&](const qxtest::ScratchFolder& s) { std::filesystem::create_symlink("gone.obj", s.file("out.obj")); }, "",
         false, 2, "out.obj: it is a symbolic link to \"gone.obj\", which leads to no file",
         [&](const qxtest::ScratchFolder& s) { EXPECT_FALSE(std::filesystem::exists(s.file("gone.obj"))); }},
        {"a hard link: refused", [&](const qxtest::ScratchFolder& s) {
             qxtest::writeFileBytes(s.file("out.obj"), old);
             std::filesystem::create_hard_link(s.file("out.obj"), s.file("twin.obj"));
         },
         "", false, 2, "it has 1 other hard link",
         [&](const qxtest::ScratchFolder& s) {
             EXPECT_EQ(fileText(s.file("out.obj")), old);
             EXPECT_EQ(std::filesystem::hard_link_count(s.file("out.obj")), 2u);
         }},
        {"a hard link with --break-links: this name alone gets the new file",
         [&](const qxtest::ScratchFolder& s) {
             qxtest::writeFileBytes(s.file("out.obj"), old);
             std::filesystem::create_hard_link(s.file("out.obj"), s.file("twin.obj"));
         },
         "--break-links", false, 0, "",
         [&](const qxtest::ScratchFolder& s) {
             EXPECT_TRUE(isNew(s.file("out.obj")));
             EXPECT_EQ(fileText(s.file("twin.obj")), old);
         }},
        {"read-only (0444), for a user who may not write it: refused as cp would",
         [&](const qxtest::ScratchFolder& s) {
             qxtest::writeFileBytes(s.file("out.obj"), old);
             chmod(s.file("out.obj").c_str(), 0444);
             if (root) chown(s.file("out.obj").c_str(), nobody, nobody);
         },
         "", root, 2, "out.obj: Permission denied",
         [&](const qxtest::ScratchFolder& s) { EXPECT_EQ(fileText(s.file("out.obj")), old); }},
    };
    if (root) {
        // Root's file, open to all: the user "nobody" could write it, but a
        // saved file would be theirs.
        targets.push_back({"another user's file the user could write: refused, it would change hands",
                           [&](const qxtest::ScratchFolder& s) {
                               qxtest::writeFileBytes(s.file("out.obj"), old);
                               chmod(s.file("out.obj").c_str(), 0666);
                           },
                           "", true, 2, "it belongs to another user",
                           [&](const qxtest::ScratchFolder& s) { EXPECT_EQ(fileText(s.file("out.obj")), old); }});
        // Root writes what it may write, as cp does, and the file keeps its
        // owner, group and mode.
        targets.push_back({"read-only (0444) and another owner's, as root: saved, mode and owner kept",
                           [&](const qxtest::ScratchFolder& s) {
                               qxtest::writeFileBytes(s.file("out.obj"), old);
                               chmod(s.file("out.obj").c_str(), 0444);
                               chown(s.file("out.obj").c_str(), nobody, nobody);
                           },
                           "", false, 0, "",
                           [&](const qxtest::ScratchFolder& s) {
                               EXPECT_TRUE(isNew(s.file("out.obj")));
                               struct stat info = modeOf(s.file("out.obj"));
                               EXPECT_EQ(info.st_mode & 07777, 0444u);
                               EXPECT_EQ(info.st_uid, nobody);
                               EXPECT_EQ(info.st_gid, nobody);
                           }});
    }
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        qxtest::ScratchFolder scratch;
        std::filesystem::copy_file(qxtest::examplePath("cylinder.json"), scratch.file("cylinder.json"));
        chmod(scratch.path.c_str(), 0777);
        target.setUp(scratch);
        std::string command = "run QX_UpdateVNorms " + inQuotes(scratch.file("cylinder.json")) + " -o " +
                              inQuotes(scratch.file("out.obj")) + " " + target.options;
        ShadeloomRun run = target.asNobody
? asNobody(command) : shadeloom(command);
        EXPECT_EQ(run.exitCode, target.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, target.message)) << run.err;
        target.check(scratch);
        for (const std::string& name : scratch.names()) EXPECT_NE(name[0], '.') << "left behind: " << name;
    }
}

// A temporary file left by a save whose process was killed is removed by
// the next save of that target, which says so. Left alone: one of a process
// that still runs here, one whose lock a process holds (a save whose ID
// means nothing here: another PID namespace, another machine), and files
// of other names, even where only the unique part's length differs.
TEST(CliOutputs, ATemporaryFileOfADeadProcessIsRemovedByTheNextSave) {
    qxtest::ScratchFolder scratch;
    const long gone = qxtest::endedProcessId();
    ASSERT_GT(gone, 0);
    const std::string mark = ".out.obj.shadeloom-" + std::to_string(gone) + "-";
    const std::string stale = mark + "a1B2c3", locked = mark + "l0cked";
    const std::string live = ".out.obj.shadeloom-" + std::to_string(getpid()) + "-a1B2c3";
    const std::string unknown = ".out.obj.a1B2c3", another = ".other.obj.shadeloom-1-a1B2c3";
    const std::string shorter = mark + "a1B2c", longer = mark + "a1B2c3d";
    for (const std::string& name : {stale, locked, live, unknown, another, shorter, longer})
        qxtest::writeFileBytes(scratch.file(name), "half a file");
    int held = open(scratch.file(locked).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &range), 0) << std::strerror(errno);
    ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + inQuotes(qxtest::examplePath("cylinder.json")) + " -o " +
                                 inQuotes(scratch.file("out.obj")));
    close(held);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "removed " + scratch.file(stale) + ", left by a save whose process no longer runs"))
        << run.err;
    std::vector<std::string> kept{another, unknown, shorter, locked, longer, live, "out.obj"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(scratch.names(), kept);
}

// A shell command's standard output, run in `folder`.
std::string shellOutput(const std::string& folder, const std::string& command) {
    std::string script = "cd " + inQuotes(folder) + " && " + command;
    std::string text;
    if (FILE* pipe = popen(script.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// Saves in folders others share: what colleagues set on a file stays on it,
// and what a folder forbids is refused before a byte is written. Each case
// is set up with the system's own commands in the scratch folder, which
// holds cylinder.json and the file out.obj; a case whose set-up the file
// system refuses is skipped, with its reason.
TEST(CliOutputs, SavesInSharedFoldersKeepWhatOthersSetAndRefuseWhatTheyForbid) {
    struct Case {
        const char* name;
        const char* setUp;    // shell commands; failing, the case is skipped
        const char* unsupported;  // why it is skipped then
        const char* command;  // shadeloom's arguments ({dir} the scratch folder)
        int exitCode;
        const char* message;  // on standard error
        const char* check;    // shell commands whose output must be `shows`
        const char* shows;
        const char* tearDown;
    };
    const Case cases[] = {
        {"a colleague's ACL entry", "setfacl -m u:nobody:rw out.obj", "the file system keeps no POSIX ACLs",
         "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/out.obj", 0, "",
         "getfacl -cp out.obj | grep nobody", "user:nobody:rw-\n", ""},
        {"a user. attribute", "setfattr -n user.origin -v studio out.obj", "the file system keeps no user. attributes",
         "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/out.obj", 0, "",
         "getfattr --only-values -n user.origin out.obj", "studio", ""},
        {"an append-only folder", "mkdir box && cp out.obj box/ && chattr +a box", "chattr +a is not permitted here",
         "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/box/out.obj", 2,
         "box/out.obj: its folder \"{dir}/box\" is append-only (chattr +a)", "ls -A box", "out.obj\n",
         "chattr -a box"},
        {"an append-only file", "chattr +a out.obj", "chattr +a is not permitted here",
         "run QX_UpdateVNorms {dir}/cylinder.json -o {dir}/out.obj", 2, "out.obj: it is append-only (chattr +a)",
         "ls -A; head -c 6 out.obj", "cylinder.json\nout.obj\n# old\n", "chattr -a out.obj"},
        {"a batch whose standard output is full", "mkdir box", "",
         "run QX_UpdateVNorms {dir}/cylinder.json {dir}/out.obj --output-dir {dir}/box > /dev/full", 2,
         "cannot write to standard output: No space left on device", "ls -A box", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::ScratchFolder scratch;
        std::filesystem::copy_file(qxtest::examplePath("cylinder.json"), scratch.file("cylinder.json"));
        qxtest::writeFileBytes(scratch.file("out.obj"), "# old\n" + fileText(qxtest::examplePath("cylinder.obj")));
        std::string setUp = "cd " + inQuotes(scratch.path) + " && (" + c.setUp + ") >/dev/null 2>&1";
        if (std::system(setUp.c_str()) != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << c.unsupported << "\n";
            continue;
        }
        ShadeloomRun run = qxtest::runShadeloomAfter("true", expand(c.command, scratch.path), "cli_shared_");
        if (*c.tearDown) shellOutput(scratch.path, c.tearDown);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, expand(c.message, scratch.path))) << run.err;
        EXPECT_FALSE(contains(run.err, "warning")) << run.err;
        EXPECT_EQ(shellOutput(scratch.path, c.check), c.shows);
        if (c.exitCode == 0) {
            EXPECT_TRUE(contains(fileText(scratch.file("out.obj")), "\nvn ")) << "not saved";
        }
    }
}

TEST(CliOutputs, AFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    qxtest::ScratchFolder scratch;
    std::filesystem::create_directory(scratch.file("locked"));
    std::filesystem::permissions(scratch.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + inQuotes(qxtest::examplePath("cylinder.json")) + " -o " +
                                 inQuotes(scratch.file("locked/out.json")));
    std::filesystem::permissions(scratch.file("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "is not writable")) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.file("locked")));
}
#endif

// A successful run writes everything it was asked for, and --snapshot takes
// one file, leaving the object path where it stands.
TEST(CliOutputs, ASuccessfulRunWritesTheObjectAndEveryPicture) {
    qxtest::ScratchFolder scratch;
    fillFolder(scratch);
    std::string dir = scratch.path;
    ShadeloomRun run = shadeloom(expand(
        "run QX_EditSmGroups --snapshot {dir}/picture.png {dir}/cylinder.json --events 'key 1; snapshot {dir}/during.png; ok' "
        "--render {dir}/after.png -o {dir}/out.json",
        dir));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* picture : {"picture.png", "during.png", "after.png"})
        EXPECT_EQ(fileText(scratch.file(picture)).substr(0, 4), "\x89PNG") << picture;
    EXPECT_TRUE(contains(fileText(scratch.file("out.json")), "\"SmGr\"")) << "the object was not saved";
    for (const std::string& name : scratch.names()) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

}  // namespace
