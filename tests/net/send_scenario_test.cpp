// From the end of a game to the world page: the real program headless
// through the scenario runner, the real score service on a free port.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch.h"
#include "support/send_scenario.h"
#include "support/service_process.h"

namespace {

namespace fs = std::filesystem;

TEST(SendScenario, AnEnteredResultReachesTheWorldPage) {
    const fs::path work = test_support::ScratchFolder("brim-send");
    test_support::ServiceProcess service((work / "scores.db").string());
    ASSERT_GT(service.Port(), 0);
    test_support::SendRecordAndFindItOnThePage(work, service.Root());
    EXPECT_EQ(service.Stop(), 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
