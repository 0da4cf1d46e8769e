#include "app/model/helper_model.h"

#include <algorithm>

#include "connector/connect.h"
#include "connector/disconnect.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "connector/vault.h"

namespace tessavin::app {

namespace {

bool isConnected(const HelperModel::BrowserState& pair) {
  return pair.second.stateCase() == Connector::State::Case::connected;
}

}  // namespace

HelperModel::HelperModel() : HelperModel(Connector()) {}

HelperModel::HelperModel(Connector connector) : connector_(std::move(connector)) {
  repairMoved(connector_);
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
  std::vector<Connector::Browser> present;
  for (const Connector::Browser& browser : connector_.browsers()) {
    Connector::State now = state(connector_, browser);
    if (now.stateCase() != Connector::State::Case::notInstalled) present.push_back(browser);
    readings.emplace_back(browser, std::move(now));
  }
  states = std::move(readings);
  notes = tessavin::notes(connector_, present);
  vault = checkVault(connector_);
}

void HelperModel::connect() {
  error = std::nullopt;
  try {
    const std::vector<Connector::Browser> written = connectAll(connector_);
    if (written.empty())
      message = std::nullopt;
    else if (written.size() == 1 && written.front().source == Connector::Source::table)
      message = translate_({sentences::kConnectedOne, {written.front().name}});
    else
      message = translate_({sentences::kConnectedAll, {}});
  } catch (const HelperError& failure) {
    error = translate_(failure.sentence());
  }
  refresh();
}

void HelperModel::disconnect() {
  const std::vector<HelperError> stayed = disconnectAll(connector_);
  if (stayed.empty()) {
    message = translate_({sentences::kDisconnected, {}});
  } else {
    // Some manifest still lets the extension in: say which and why, and
    // never that it is cut off.
    std::string reasons;
    for (const HelperError& problem : stayed)
      reasons += (reasons.empty() ? "" : "\n") + translate_(problem.sentence());
    message = std::nullopt;
    error = reasons;
  }
  refresh();
}

}  // namespace tessavin::app
