// Arbitrary bytes as the text of a managed policy file, through the rewrite
// into strict JSON and the policies read from it. Nothing may crash, leak,
// hang or grow without bound; the rewrite leaves strict JSON as it is and
// is its own fixed point; and a strict JSON file sets the same policies as
// through a plain strict reading.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "connector/json_limited.h"
#include "connector/policy.h"
#include "connector/policy_json.h"

using tessavin::fuzz::check;

namespace {

bool strictJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;  // the library stops there
  return !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

// Whether a number in `value` is one no double holds, which the browser
// refuses and the library keeps as infinity. The depth is the strict
// reader's bound, so the recursion is bounded too.
bool holdsNonFinite(const nlohmann::json& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (!value.is_structured()) return false;
  for (const auto& item : value)
    if (holdsNonFinite(item)) return true;
  return false;
}

std::optional<std::vector<std::string>> strings(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The policies as a strict reader takes them from a strict JSON object.
tessavin::NativeMessagingPolicies strictPolicies(const nlohmann::json& object) {
  tessavin::NativeMessagingPolicies found;
  if (!object.is_object()) return found;
  if (auto it = object.find("NativeMessagingUserLevelHosts");
      it != object.end() && it->is_boolean())
    found.userLevelHosts = it->get<bool>();
  found.blocklist = strings(object, "NativeMessagingBlocklist");
  found.allowlist = strings(object, "NativeMessagingAllowlist");
  for (const tessavin::LegacyPolicyName& legacy : tessavin::kLegacyPolicyNames)
    if (object.contains(legacy.old)) found.legacyNames.push_back(legacy.old);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> strict = tessavin::strictJsonFromPolicyText(input);
  const auto policies = tessavin::policiesFromJson(input);

  if (strict) {
    check(strict->size() <= 2 * input.size(), "the rewrite at most doubles the text");
    check(strict->find('\0') == std::string::npos, "the rewrite holds no NUL");
    if (strictJson(*strict))
      check(tessavin::strictJsonFromPolicyText(*strict) == strict,
            "strict JSON from the rewrite is its own rewrite");
  }
  if (!strictJson(input)) return 0;
  check(strict == std::string(input), "strict JSON is left as it is");
  const nlohmann::json value = tessavin::parseJsonLimited(input);
  if (value.is_discarded() || holdsNonFinite(value)) return 0;
  check(policies == strictPolicies(value), "strict JSON sets what a strict reading sets");
  return 0;
}
