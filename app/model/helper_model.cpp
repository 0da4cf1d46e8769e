#include "app/model/helper_model.h"

#include <algorithm>
#include <exception>

namespace tessavin::app {

namespace {

bool isConnected(const HelperModel::BrowserState& pair) {
  return pair.second.stateCase() == Connector::State::Case::connected;
}

}  // namespace

HelperModel::HelperModel() : HelperModel(Connector()) {}

HelperModel::HelperModel(Connector connector) : connector_(std::move(connector)) {
  connector_.repairMoved();
  refresh();
}

std::vector<HelperModel::BrowserState> HelperModel::installed() const {
  std::vector<BrowserState> result;
  for (const BrowserState& pair : states.get())
    if (pair.second.stateCase() != Connector::State::Case::notInstalled) result.push_back(pair);
  return result;
}

bool HelperModel::allConnected() const {
  const auto list = installed();
  return !list.empty() && std::all_of(list.begin(), list.end(), isConnected);
}

bool HelperModel::anyConnected() const {
  const auto list = installed();
  return std::any_of(list.begin(), list.end(), isConnected);
}

void HelperModel::refresh() {
  std::vector<BrowserState> readings;
  readings.reserve(connector_.browsers().size());
  std::vector<BrowserBlock> blocks;
  for (const Connector::Browser& browser : connector_.browsers()) {
    Connector::State state = connector_.state(browser);
    if (state.stateCase() != Connector::State::Case::notInstalled) {
      if (auto block = connector_.policyBlock(browser)) blocks.emplace_back(browser, *block);
    }
    readings.emplace_back(browser, std::move(state));
  }
  blocks_ = std::move(blocks);
  states = std::move(readings);
  std::vector<std::string> notes;
  for (const SandboxedInstall& install : connector_.sandboxedInstalls())
    notes.push_back(translate_(install.parts()) + ".");
  sandboxNotes = std::move(notes);
  vault = connector_.checkVault();
}

void HelperModel::connect() {
  error = std::nullopt;
  try {
    const std::vector<Connector::Browser> written = connector_.connectAll();
    if (written.empty())
      message = std::nullopt;
    else if (written.size() == 1 && !written.front().declared())
      message = translate_({sentences::kConnectedOne, {{std::string(written.front().name)}}});
    else
      message = translate_({sentences::kConnectedAll, {}});
  } catch (const HelperError& failure) {
    error = translate_(failure.sentence());
  } catch (const platform::FileError& failure) {
    error = translate_(failure.sentence());
  } catch (const std::exception& failure) {
    error = std::string(failure.what());
  }
  refresh();
}

void HelperModel::disconnect() {
  const std::vector<platform::FileError> stayed = connector_.disconnectAll();
  if (stayed.empty()) {
    message = translate_({sentences::kDisconnected, {}});
  } else {
    // Some manifest still lets the extension in: say which and why, and
    // never that it is cut off.
    std::string reasons;
    for (const auto& failure : stayed)
      reasons += (reasons.empty() ? "" : "\n") + translate_(failure.sentence());
    message = std::nullopt;
    error = reasons;
  }
  refresh();
}

}  // namespace tessavin::app
