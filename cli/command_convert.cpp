// shadeloom convert OBJECT... -o OUT: loads each object file and saves it in
// another format (or the same), with no plug-in and no command: the file's
// own normals and maps go to the output as the formats hold them. One object,
// or a batch under --output-dir, as `run` does.
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/file_reading_options.h"
#include "cli/output_files.h"
#include "cli/run_jobs.h"
#include "cli/run_options.h"
#include "cli/subcommands.h"

namespace cli {

void addConvertCommand(CLI::App& app, int* exitCode) {
    auto options = std::make_shared<RunOptions>();
    options->convertOnly = true;
    options->jobs.subcommand = "convert";
    CLI::App* convert = app.add_subcommand(
        "convert", "Load object files and save them in another format, without running the plug-in: the files'\n"
                   "own normals and maps are saved as they are. Several objects make a batch, saved under\n"
                   "--output-dir with one line each, as run does.");
    convert
        ->add_option("object", options->inputs,
                     "Object files (one or more) to load (" + modeler::formatNames(false) + "); - reads standard input");
    convert->add_option("--files-from", options->filesFrom,
                        "Also convert the objects FILE lists, one path a line (- reads the list from standard input)");
    CLI::Option* output =
        convert->add_option("-o,--output", options->output, "Where to save the object; - for standard output");
    convert->add_option("--output-dir", options->outputDir,
                        "Folder to save a batch's results in, under the inputs' names");
    convert->add_option("--input-format", options->inputFormat,
                        "Format of standard input: " + modeler::formatNames(false));
    convert->add_option("--output-format", options->outputFormat,
                        "Format of standard output, or of a batch's results: " + modeler::formatNames(true));
    addFileReadingOptions(*convert, options->files);
    addOutputOptions(*convert, options->printing);
    addSaveOptions(*convert, options->saving);
    addJobRunOptions(*convert, options->jobs);
    convert->callback([options, exitCode, output] {
        options->outputGiven = output->count() > 0;
        if (!options->outputGiven && options->outputDir.empty()) {
            *exitCode = unusable("convert saves its objects: give -o (one object) or --output-dir (a batch)");
            return;
        }
        *exitCode = runOnObjects(options.get());
    });
}

}  // namespace cli
