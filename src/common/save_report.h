// A save made during play that fails is told to the player once, and the
// program goes on with what it holds in memory; the next save tries again.
#pragma once

#include <initializer_list>

#include "storage/player_files.h"

// Shows one message box naming every file that failed and the reason; none
// when all went through. Returns whether all did.
bool ReportFailedSave(std::initializer_list<SaveResult> results);
