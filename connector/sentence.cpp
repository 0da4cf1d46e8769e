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
