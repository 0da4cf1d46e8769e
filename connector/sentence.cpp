#include "connector/sentence.h"

namespace tessavin {

std::string Sentence::text() const {
  return text([](std::string_view key) { return std::string(key); });
}

std::string Sentence::text(const Translation& translate) const {
  std::vector<std::string> texts;
  texts.reserve(args.size());
  for (const Part& part : args)
    texts.push_back(part.phrase.empty() ? part.text : part.phrase.front().text(translate));
  return fill(translate(frame), texts);
}

Sentence Sentence::listOf(const std::vector<std::string>& names) {
  if (names.size() < 2) return {sentences::kAsItIs, {names.empty() ? std::string() : names[0]}};
  std::string first = names[0];
  for (std::size_t i = 1; i + 1 < names.size(); ++i) first += ", " + names[i];
  return {sentences::kAnd, {std::move(first), names.back()}};
}

std::string Sentence::fill(std::string_view frame, const std::vector<std::string>& texts) {
  std::string out;
  out.reserve(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const char next = i + 1 < frame.size() ? frame[i + 1] : '\0';
    if (frame[i] == '%' && next >= '1' && next <= '9' &&
        static_cast<std::size_t>(next - '1') < texts.size()) {
      out += texts[static_cast<std::size_t>(next - '1')];
      ++i;
    } else {
      out += frame[i];
    }
  }
  return out;
}

}  // namespace tessavin
