// The JSON of a managed policy file as the browser reads it. The browser's
// reader takes, besides strict JSON, `//` and `/* */` comments, a comma
// before a closing bracket or brace, `\xNN` escapes (the character U+00NN)
// and raw line breaks (LF, CR) inside strings; an administrator's file that
// uses them is in force. Rather than a parser of our own, the text is
// rewritten into the strict JSON it means, which the JSON library then
// parses.
#ifndef TESSAVIN_CONNECTOR_POLICY_JSON_H
#define TESSAVIN_CONNECTOR_POLICY_JSON_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessavin {

// The deepest the browser nests a policy file's arrays and objects: its
// reader's bound of 200 counts one level more than the containers, so a
// 200th array or object inside the others makes it refuse the file.
inline constexpr std::size_t kPolicyJsonMaxNesting = 199;

// `text` as strict JSON of the same meaning, or nullopt when the browser
// refuses it in a way the strict text would not show: a NUL byte outside a
// comment (the JSON library takes one for the end of the text), a `/*`
// comment never closed.
// Everything else is a faithful rewrite, so text the browser refuses for
// another reason becomes text a strict parser refuses:
//  - outside strings, each comment becomes one space (so that it still
//    parts the tokens around it), and a comma whose next token is `]` or
//    `}` becomes a space unless a `[`, `{` or `,` comes right before it
//    (`[,]` and `[1,,]` stay refused);
//  - inside strings, `\xNN` with two hexadecimal digits becomes `\u00NN`,
//    a raw LF or CR becomes `\n` or `\r`, and every other byte and escape
//    is kept as it is, for the parser to judge.
// Text that is already strict JSON comes back unchanged. One pass, no
// recursion; the result is at most twice as long as `text`. Throws
// std::bad_alloc only.
std::optional<std::string> strictJsonFromPolicyText(std::string_view text);

}  // namespace tessavin

#endif
