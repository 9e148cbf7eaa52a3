#pragma once
// The command-line tool's progress object: a log line per report, or a bar on
// a terminal, and Ctrl-C as the user's cancel request.

#include <string>

#include "shell/host_progress.hpp"

class ConsoleProgress final : public HostProgressCallback {
 public:
  enum class Mode { silent, log, bar };
  explicit ConsoleProgress(Mode mode);
  ~ConsoleProgress();
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;

  // Status messages that start so are warnings, shown on a line of their own.
  static constexpr const char* warning_prefix = "warning: ";

  bool IsCancelRequested() override;
  void SetPercentComplete(double percent) override;
  void SetStatusMessage(const std::string& message) override;

  // Clears the bar, so that what follows starts on a clean line.
  void Finish();
  // The last status message received; empty before the first.
  const std::string& LastStatusMessage() const noexcept { return message_; }
  // Whether Ctrl-C was pressed, or SIGTERM or SIGHUP came, since the tool started.
  static bool Interrupted();
  // The first of those signals; 0 when none came.
  static int StopSignal();
  // Makes Ctrl-C, SIGTERM and SIGHUP a cancel request instead of ending the
  // process, and has SIGXFSZ ignored.
  static void InstallInterruptHandler();

 private:
  void DrawBar();

  Mode mode_;
  double percent_ = 0;
  std::string message_;
  int drawn_percent_ = -1;
  std::string drawn_message_;
  bool bar_visible_ = false;
};

// Mode for the given flags: a log when asked for, a bar on a terminal unless
// quiet, otherwise nothing.
ConsoleProgress::Mode ChooseProgressMode(bool progress_log, bool quiet);
