// The run's plan: each input's job (where its include goes, under which labels), and the files
// the run reads and writes, which the checks before the run and the depfile name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run_files.h"
#include "platform/standard_stream.h"

namespace morvidex {

// One input and what it becomes.
struct Job {
    std::string input;
    OutputTarget output;  // the include file, or standard output
    std::string label;
    bool labelChosen = false;    // --label gave it
    std::string frameData = {};  // --frames-from=auto: the frame data beside the input, BASE.json
    std::string mapOutput = {};  // --tiles with the raw bytes: the map's file, NAME.map
};

// Each input's job, in the command line's order.
std::vector<Job> planJobs(const CommandLineOptions& options);

// The files a depfile names: its targets, every file the run writes, and their
// prerequisites, every file it reads.
std::vector<std::string> ruleTargets(const CommandLineOptions& options,
                                     const std::vector<Job>& jobs);
std::vector<std::string> ruleInputs(const CommandLineOptions& options,
                                    const std::vector<Job>& jobs);

// What keeps the run from starting once the options are read (no input, an output folder
// that is not one, two inputs writing one file), printed; the exit status then.
std::optional<int> refuseRun(const CommandLineOptions& options, const std::vector<Job>& jobs);

}  // namespace morvidex
