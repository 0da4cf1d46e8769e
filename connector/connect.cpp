#include <array>
#include <optional>

#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

std::vector<Connector::Browser> Connector::connectAll() const {
  if (auto refusal = registrationRefusal()) throw *refusal;
  std::vector<Browser> written;
  // Every browser of a kind gets the same bytes: made once, when first written.
  std::array<std::optional<std::string>, 2> data;  // by Kind
  for (const Browser& browser : browsers()) {
    if (!isInstalled(browser)) continue;
    const std::string target = manifestURL(browser);
    const std::string folder = platform::parentPath(target);
    auto made = files_->createDirectories(folder);
    if (!made) throw platform::FileError(folder, made.failure());
    std::optional<std::string>& bytes = data[static_cast<std::size_t>(browser.kind)];
    if (!bytes) bytes = manifestData(browser);
    // Written into the folder just made or found, or not at all.
    auto saved = files_->replaceFile(target, *bytes, &made.value());
    if (!saved) throw platform::FileError(target, saved.failure());
    written.push_back(browser);
  }
  return written;
}

}  // namespace tessavin
