// Runs the scenario runner on a script in a working folder and reads what it
// left there: its exit code, its one-line summary and the dumps.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

struct ScenarioOutcome {
    int exitCode = -1;
    nlohmann::json summary;
    std::filesystem::path work;

    nlohmann::json Dump(const std::string& name) const {
        std::ifstream in(work / name);
        if (!in) {
            ADD_FAILURE() << "no dump " << name;
            return nlohmann::json::object();
        }
        return nlohmann::json::parse(in);
    }
};

// With BRIM_KEEP_DUMPS naming a folder, every dump a run leaves is copied
// there as TEST--RUN--NAME, so two builds' dumps can be compared file by file.
inline void KeepDumps(const std::filesystem::path& work) {
    const char* keep = std::getenv("BRIM_KEEP_DUMPS");
    if (keep == nullptr || *keep == 0) return;
    static int runs = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = test ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    for (char& c : prefix)
        if (c == '/') c = '_';
    prefix += "--" + std::to_string(++runs) + "--";
    std::error_code error;
    std::filesystem::create_directories(keep, error);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::string name = std::filesystem::relative(entry.path(), work).string();
        for (char& c : name)
            if (c == '/') c = '_';
        std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / (prefix + name),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

// `script` is written beside the working folder; `extraArguments` follow the
// runner's own (e.g. "--final-dump final.json").
inline ScenarioOutcome RunScenario(const std::filesystem::path& work, const std::string& script,
                                   const std::string& extraArguments = "") {
    ScenarioOutcome run;
    run.work = work;
    const std::filesystem::path scriptPath = work.string() + ".script.txt";
    std::ofstream(scriptPath) << script;
    const std::string command = std::string("'") + BRIM_SCENARIO_EXE + "' '" +
                                scriptPath.string() + "' --dir '" + work.string() + "' " +
                                extraArguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.summary = nlohmann::json::parse(out, nullptr, false);
    std::filesystem::remove(scriptPath);
    KeepDumps(work);
    return run;
}

}  // namespace test_support
