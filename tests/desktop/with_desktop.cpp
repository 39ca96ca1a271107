// The desktop installed before any test runs, as rova's main installs it.
#include "desktop/desktop.h"

namespace {

const bool installed = (desktop_install(), true);

}  // namespace
