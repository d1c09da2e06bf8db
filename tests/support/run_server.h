// Running a server of the built plug-in through a fresh stand-in Modeler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeler/host/modeler.h"

namespace qxtest {

// A Modeler holding the object with the built plug-in loaded; a test failure
// (and null) when loading fails.
std::unique_ptr<modeler::Modeler> loadedModeler(modeler::Object object,
                                                modeler::HostOptions options = {});

// Success when no mesh edit is open and the host recorded no fault.
::testing::AssertionResult hostIsClean(const modeler::Modeler& modeler);

struct RunResult {
    int32_t result = -1;  // the activation's result, -1 when the server was not found
    modeler::Object object;
    std::vector<modeler::HostMessage> messages;
    std::vector<std::string> hostFaults;
    std::vector<modeler::UndoStep> undoSteps;
};

// Activates one server on the object through a fresh Modeler and gives what it
// left. Fails the running test when the plug-in does not load, when the server
// is unknown, or when afterwards an edit is open or a host fault was recorded.
RunResult runServer(const std::string& server, modeler::Object object,
                    modeler::HostOptions options = {}, int32_t version = 3);

// The texts of the messages of one kind, in order.
std::vector<std::string> messageTexts(const std::vector<modeler::HostMessage>& messages,
                                      modeler::MessageKind kind);

}  // namespace qxtest
