#pragma once
// orvane-import's exit statuses, one per kind of outcome.

constexpr int exit_failure = 1;     // reading, converting or writing failed
constexpr int exit_usage = 2;       // the command line is wrong, or names an output that cannot be written
constexpr int exit_cancelled = 130; // Ctrl-C, as a shell reports SIGINT

// A stop asked by a signal exits as a shell reports that signal: 128 + its number.
constexpr int exit_for_signal(int signal_number) { return signal_number > 0 ? 128 + signal_number : exit_cancelled; }
