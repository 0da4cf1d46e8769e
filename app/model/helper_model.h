// The state behind the helper's window: every browser's connection state,
// the vault's state, and the one-line feedback of the last action. It owns
// its connector; the window reads it and calls its three actions, and hears
// of every change through `changed`.
#ifndef TESSAVIN_APP_HELPER_MODEL_H
#define TESSAVIN_APP_HELPER_MODEL_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/observable.h"
#include "connector/connector.h"
#include "connector/notes.h"
#include "connector/sentence.h"

// The model's own sentences, beside the connector's (context
// "tessavin::sentences").
namespace tessavin::sentences {

inline constexpr const char* kConnectedOne = TESSAVIN_SENTENCE("Connected. Restart %1 to finish.");
inline constexpr const char* kConnectedAll =
    TESSAVIN_SENTENCE("Connected. Restart your browsers to finish.");
inline constexpr const char* kDisconnected =
    TESSAVIN_SENTENCE("Disconnected. The Tessavin extension can no longer reach your vault.");
inline constexpr std::array kModel = {kConnectedOne, kConnectedAll, kDisconnected};

}  // namespace tessavin::sentences

namespace tessavin::app {

class HelperModel {
 public:
  using BrowserState = std::pair<Connector::Browser, Connector::State>;

  // Over a connector built from the process environment and the main bundle.
  HelperModel();
  // Over the given connector. Both constructors repair the manifests of a
  // moved copy of the helper and then take the first readings.
  explicit HelperModel(Connector connector);

  HelperModel(const HelperModel&) = delete;
  HelperModel& operator=(const HelperModel&) = delete;

  const Connector& connector() const { return connector_; }

  // Turns a sentence into the text `message` and `error` hold: its English
  // text unless the window sets its translation.
  using Translation = std::function<std::string(const Sentence&)>;
  void setTranslation(Translation translation) { translate_ = std::move(translation); }

  // Sent after every assignment to a published value below, once per
  // assignment: observers read the model's new values.
  Signal<> changed;

  // One pair per browser of the connector's table, in table order.
  Published<std::vector<BrowserState>> states{changed, {}};
  Published<Connector::VaultState> vault{changed, Connector::VaultState::missing()};
  // What the user should know besides the states (notes.h): the sandboxed
  // installs that are there, the policies that keep installed browsers from
  // our manifest, the folders file's unusable lines. Read with `states`.
  Published<std::vector<Note>> notes{changed, {}};
  // Feedback on the last connect or disconnect that went through.
  Published<std::optional<std::string>> message{changed, std::nullopt};
  // The reason the last connect or disconnect failed.
  Published<std::optional<std::string>> error{changed, std::nullopt};

  // The sentence as `message` and `error` hold it: in the window's language.
  std::string translated(const Sentence& sentence) const { return translate_(sentence); }

  // The pairs of `states` whose browser is installed, in table order.
  std::vector<BrowserState> installed() const;
  // At least one browser installed, and every installed one connected.
  bool allConnected() const;
  // Some installed browser connected.
  bool anyConnected() const;

  // Reads every browser's state, the notes and the vault's state afresh.
  // Leaves `message` and `error` alone.
  void refresh();
  // Writes this copy's manifest into every installed browser; the outcome
  // goes into `message` (success) or `error` (failure). Then refreshes.
  void connect();
  // Removes the manifests of every copy of the helper, says so in
  // `message`, and refreshes; `error` then stays as it was. When a manifest
  // of the helper stays, `message` is cleared and `error` names each such
  // file and the reason, one line each.
  void disconnect();

 private:
  const Connector connector_;
  Translation translate_ = [](const Sentence& sentence) { return sentence.text(); };
};

}  // namespace tessavin::app

#endif
