#pragma once
// The host application's progress object, as the host declares it. The slot
// order is the host's ABI: the plug-in calls slots 0, 1 and 4 only.

#include <string>

class HostProgressCallback {
 public:
  // Slot 0: whether the user asked to cancel the running conversion.
  virtual bool IsCancelRequested() = 0;
  // Slot 1: share of the work done, in percent (0 to 100).
  virtual void SetPercentComplete(double percent) = 0;
  // Slots 2 and 3 belong to the host; the plug-in never calls them.
  virtual void HostSlot2() {}
  virtual void HostSlot3() {}
  // Slot 4: what the conversion is doing now. The caller owns the text.
  virtual void SetStatusMessage(const std::string& message) = 0;

 protected:
  // The host owns its object; the plug-in never destroys it through this interface.
  ~HostProgressCallback() = default;
};
