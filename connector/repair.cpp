#include "connector/repair.h"

#include "connector/connect.h"
#include "connector/manifest.h"
#include "connector/manifest_file.h"
#include "connector/platform/bundle.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"
#include "connector/state.h"

namespace tessavin {

void repairMoved(const Connector& connector) {
  if (registrationRefusal(connector)) return;
  const std::string hostSuffix = "/" + std::string(platform::Bundle::kHostRelativePath);
  for (const Connector::Browser& browser : connector.browsers()) {
    for (const std::string& target : browser.manifestPaths()) {
      platform::FileIdentity read;
      const Connector::State current = stateAt(connector, browser, target, &read);
      if (current.stateCase() != Connector::State::Case::otherHost) continue;
      const std::string& path = current.path();
      if (!platform::text::endsWith(path, hostSuffix) || !liesInHelperCopy(path)) continue;
      if (writeRefusal(connector, target)) continue;
      try {
        // Only over the manifest just judged: one swapped in meanwhile stays.
        connector.fileSystem().replaceFile(target, manifestData(connector, browser), nullptr,
                                           &read);
      } catch (const std::exception&) {
        // The old manifest stays; the next reading shows it as it is.
      }
    }
  }
}

}  // namespace tessavin
