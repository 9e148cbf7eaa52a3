#pragma once
// Drives a modal dialog from inside its own event loop, as a user would: a
// timer runs one step per tick while the dialog is up. Simulated input
// arrives later than it is sent, so input and the checks that wait for its
// effect go in separate steps.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace orvane::test_support {

class ModalScript final : public wxTimer {
 public:
  // A step returns false to be run again at the next tick: for waiting until
  // the display has caught up.
  using step_t = std::function<bool()>;

  ModalScript(wxDialog& dialog, std::vector<std::pair<std::string, step_t>> steps)
      : dialog_(dialog), steps_(std::move(steps)) {}

  // Calls `show_modal`, which must show the dialog modally and return when
  // it closes, with the script running. If the script has not closed the
  // dialog after a generous number of ticks, the dialog is ended so that a
  // lost event fails the test instead of hanging it.
  void run(const std::function<void()>& show_modal) {
    Start(tick_ms);
    show_modal();
    Stop();
  }

  // All steps ran, and the dialog was not ended by the give-up.
  [[nodiscard]] bool completed() const { return next_ == steps_.size() && !gave_up_; }
  // The step that did not finish, for the failure message.
  [[nodiscard]] std::string stuck_at() const { return next_ < steps_.size() ? steps_[next_].first : "(none)"; }

 private:
  static constexpr int tick_ms = 50;
  static constexpr int give_up_ticks = 600;

  void Notify() override {
    if (!dialog_.IsModal()) return;
    if (++ticks_ > give_up_ticks) {
      gave_up_ = true;
      dialog_.EndModal(wxID_CANCEL);
      return;
    }
    if (next_ < steps_.size() && steps_[next_].second()) ++next_;
  }

  wxDialog& dialog_;
  std::vector<std::pair<std::string, step_t>> steps_;
  std::size_t next_ = 0;
  int ticks_ = 0;
  bool gave_up_ = false;
};

// Steps for the usual actions.
inline ModalScript::step_t wait_until(std::function<bool()> condition) { return condition; }

inline ModalScript::step_t wait_until_on_screen(wxWindow& window) {
  // Two ticks after the toolkit says it is shown, so that the display server
  // has mapped and painted it.
  auto settled = std::make_shared<int>(0);
  return [&window, settled] { return window.IsShownOnScreen() && ++*settled > 2; };
}

inline ModalScript::step_t click(wxWindow& window) {
  return [&window] {
    wxUIActionSimulator simulator;
    const wxRect rect = window.GetScreenRect();
    simulator.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    simulator.MouseClick();
    return true;
  };
}

inline ModalScript::step_t focus(wxWindow& window) {
  return [&window] {
    window.SetFocus();
    return wxWindow::FindFocus() == &window;
  };
}

// Picks `text` in the focused choice with the keyboard.
inline ModalScript::step_t select_item(const std::string& text) {
  return [text] { return wxUIActionSimulator().Select(text); };
}

}  // namespace orvane::test_support
