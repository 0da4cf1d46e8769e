#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/bundle.h"
#include "connector/platform/text.h"

namespace tessavin {

void Connector::repairMoved() const {
  if (registrationRefusal()) return;
  for (const Browser& browser : browsers()) {
    if (!isInstalled(browser)) continue;
    platform::FileIdentity read;
    State current = readState(browser, &read);
    if (current.stateCase() != State::Case::otherHost) continue;
    const std::string& path = current.path();
    if (!platform::text::endsWith(path, "/" + std::string(platform::Bundle::kHostRelativePath)) ||
        !liesInHelperCopy(path))
      continue;
    try {
      // Only over the manifest just judged: one swapped in meanwhile stays.
      files_->replaceFile(manifestURL(browser), manifestData(browser), nullptr, &read);
    } catch (const std::exception&) {
      // The old manifest stays; the next reading shows it as it is.
    }
  }
}

}  // namespace tessavin
