#include "cli/console_progress.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>

#include "support/platform.hpp"

namespace {

// The signal that asked the tool to stop; 0 while none has.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

}  // namespace

ConsoleProgress::ConsoleProgress(Mode mode) : mode_(mode) {}

ConsoleProgress::~ConsoleProgress() { Finish(); }

bool ConsoleProgress::Interrupted() { return stop_signal != 0; }

int ConsoleProgress::StopSignal() { return stop_signal; }

void ConsoleProgress::InstallInterruptHandler() { support::platform::install_stop_handler(on_stop_signal); }

bool ConsoleProgress::IsCancelRequested() { return Interrupted(); }

void ConsoleProgress::SetPercentComplete(double percent) {
  percent_ = percent;
}

void ConsoleProgress::SetStatusMessage(const std::string& message) {
  message_ = message;
  if (message.starts_with(warning_prefix)) {
    // A warning is no progress report: it is shown as it is, in every mode.
    Finish();
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  if (mode_ == Mode::log) {
    // One line per report: the percentage as the shortest text that reads
    // back as the same double, a tab, the message.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, percent_);
    std::fwrite(text, 1, static_cast<std::size_t>(result.ptr - text), stderr);
    std::fputc('\t', stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
  } else if (mode_ == Mode::bar) {
    DrawBar();
  }
}

void ConsoleProgress::DrawBar() {
  const int shown = percent_ <= 0 ? 0 : percent_ >= 100 ? 100 : static_cast<int>(percent_);
  if (shown == drawn_percent_ && message_ == drawn_message_) return;
  drawn_percent_ = shown;
  drawn_message_ = message_;
  constexpr int width = 30;
  char bar[width + 1];
  const int filled = shown * width / 100;
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %-40.40s", bar, shown, message_.c_str());
  std::fflush(stderr);
  bar_visible_ = true;
}

void ConsoleProgress::Finish() {
  if (bar_visible_) {
    std::fprintf(stderr, "\r%*s\r", 80, "");
    std::fflush(stderr);
    bar_visible_ = false;
  }
}

ConsoleProgress::Mode ChooseProgressMode(bool progress_log, bool quiet) {
  if (progress_log) return ConsoleProgress::Mode::log;
  if (!quiet && support::platform::is_terminal(stderr)) return ConsoleProgress::Mode::bar;
  return ConsoleProgress::Mode::silent;
}
