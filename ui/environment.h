// What the windows take from the world around them, so that tests can put
// them in a temporary folder on a day of their choosing.
#pragma once

#include <QDate>
#include <QString>
#include <chrono>
#include <functional>

#include "varnick/engine.h"

namespace varnick::ui {

class Drives;
class Launcher;

struct Environment {
  Locations where;  // the folder that stands for drive C:
  std::function<QDate()> today;
  Launcher& launcher;
  const Drives& drives;
  QString startFolder;  // the process's current folder: where the chooser starts
  // How long Update waits for another merge into the folder (the scheduled
  // one, another window's) to finish before it gives up.
  std::chrono::milliseconds lockWaitBound = std::chrono::seconds(60);
};

}  // namespace varnick::ui
