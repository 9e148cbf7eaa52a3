#pragma once
// Every progress report of a conversion goes through ReportProgress, which is
// also the only place where a cancel request is noticed.

#include "shell/host_progress.hpp"

// Asks the host whether the user cancelled; if so throws the cancel exception
// (a default-constructed std::exception) before anything is sent. Otherwise
// sends `percent` and then `message`. Does nothing when `progress` is null.
void ReportProgress(HostProgressCallback* progress, double percent, const char* message);
