#include "common/save_report.h"

#include <string>

#include "platform/platform.h"

bool ReportFailedSave(std::initializer_list<SaveResult> results) {
    std::string failed;
    for (const SaveResult& result : results)
        if (!result) failed += "\n" + result.message;
    if (failed.empty()) return true;
    // A message box does not wrap its lines: one line a file.
    plat::ShowError("The game could not save:" + failed +
                        "\n\nIt goes on with what it has; the next change is saved again.",
                    "Brimhollow");
    return false;
}
