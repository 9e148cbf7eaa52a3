#pragma once
// orvane-import's exit statuses, one per kind of outcome.

constexpr int exit_failure = 1;     // reading, converting or writing failed
constexpr int exit_usage = 2;       // the command line is wrong
constexpr int exit_cancelled = 130; // Ctrl-C, as a shell reports SIGINT
