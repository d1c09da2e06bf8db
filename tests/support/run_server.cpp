/*
 * Puts one object through one server in a host made for that run and hands back copies of what is
 * left. runServer takes its host from loadedModeler, activates the server, has hostIsClean judge
 * the state and then fills the RunResult. Problems are recorded as gtest failures that do not stop
 * the test, so a caller can receive a result from a run that has already failed.
 */
#include "support/run_server.h"

#include "support/bin_dir.h"

namespace qxtest {

std::unique_ptr<modeler::Modeler> loadedModeler(modeler::Object object, modeler::HostOptions options) {
    auto host = std::make_unique<modeler::Modeler>(std::move(object), std::move(options));
    std::string error;
    if (!host->loadPlugin(pluginPath(), &error)) {
        ADD_FAILURE() << "loading " << pluginPath() << " failed: " << error;
        return nullptr;
    }
    return host;
}

::testing::AssertionResult hostIsClean(const modeler::Modeler& modeler) {
    if (modeler.editOpen()) return ::testing::AssertionFailure() << "a mesh edit is still open";
    if (!modeler.hostFaults().empty()) {
        auto failure = ::testing::AssertionFailure() << "host faults:";
        for (const std::string& fault : modeler.hostFaults()) failure << "\n  " << fault;
        return failure;
    }
    return ::testing::AssertionSuccess();
}

RunResult runServer(const std::string& server, modeler::Object object, modeler::HostOptions options,
                    int32_t version) {
    RunResult run;
    std::unique_ptr<modeler::Modeler> host = loadedModeler(std::move(object), std::move(options));
    // loadedModeler has already recorded the failure; the run keeps its default result of -1 and
    // empty lists.
    if (!host) return run;
    run.result = host->activate(server, version);
    EXPECT_NE(run.result, -1) << "no server named " << server;
    EXPECT_TRUE(hostIsClean(*host)) << "after " << server;
    // Copied out because the host is destroyed when this function returns.
    run.object = host->object();
    run.messages = host->messages();
    run.hostFaults = host->hostFaults();
    run.undoSteps = host->undoSteps();
    return run;
}

std::vector<std::string> messageTexts(const std::vector<modeler::HostMessage>& messages,
                                      modeler::MessageKind kind) {
    std::vector<std::string> texts;
    for (const modeler::HostMessage& message : messages)
        if (message.kind == kind) texts.push_back(message.text);
    return texts;
}

}  // namespace qxtest
