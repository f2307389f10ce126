// What the transit file chooser may do to the main window: write its
// update file box and give it the focus. Nothing else.
#pragma once

#include <QString>

namespace varnick::ui {

class TransitFileTarget {
 public:
  virtual void SetTransitFile(const QString& path) = 0;
  virtual void FocusTransitFile() = 0;

 protected:
  ~TransitFileTarget() = default;
};

}  // namespace varnick::ui
