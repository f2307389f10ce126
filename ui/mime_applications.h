// The applications the desktop associates with a kind of file (a MIME
// type), found as the XDG desktop does: the defaults in mimeapps.list (the
// user's, then the system's, each desktop's own before the common one),
// then the older defaults.list, then every installed application that says
// it takes the type (mimeinfo.cache).
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <vector>

#include "ui/desktop_entry.h"

namespace varnick::ui {

// The usable desktop entries for `mimeType`, the preferred one first, with
// the folders taken from the environment's XDG_* variables (or their
// defaults under HOME).
std::vector<DesktopEntry> ApplicationsFor(const QString& mimeType, const QProcessEnvironment& environment);

}  // namespace varnick::ui
