#include "connector/connector.h"

#include "connector/manifest_file.h"
#include "connector/platform/atomic_file.h"
#include "connector/platform/text.h"

namespace tessavin {

void Connector::repairMoved() const {
  if (!hostExists()) return;
  for (const Browser& browser : browsers) {
    if (!isInstalled(browser)) continue;
    State current = state(browser);
    if (current.stateCase() != State::Case::otherHost) continue;
    const std::string& path = current.path();
    if (!platform::text::endsWith(path, "/Contents/Helpers/pellorn-native-host") ||
        !platform::text::contains(path, kHelperAppName))
      continue;
    try {
      platform::writeFileAtomically(manifestURL(browser), manifestData(browser));
    } catch (const std::exception&) {
      // The old manifest stays; the next reading shows it as it is.
    }
  }
}

}  // namespace tessavin
