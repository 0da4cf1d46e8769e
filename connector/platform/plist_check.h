// A cheap look at a property list's bytes before the property-list library
// parses them. The library recurses once per nesting level, copies an
// array's children each time they are referred to, and mishandles a NUL in
// XML text, so a few hundred bytes can crash it or make it allocate without
// bound. What passes here has bounded depth and a bounded number of nodes
// (with shared children counted each time they are reached), so parsing it
// takes bounded time, memory and stack.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_PLIST_CHECK_H
#define TESSAVIN_CONNECTOR_PLATFORM_PLIST_CHECK_H

#include <cstddef>
#include <string_view>

namespace tessavin::platform::plist {

// Far above any real Info.plist (a few KiB; 20,000 extension IDs in XML take
// about 1 MiB), far below what would make parsing a burden.
inline constexpr std::size_t kMaxFileSize = 4u << 20;
// Containers inside containers; a real Info.plist nests three deep.
inline constexpr std::size_t kMaxDepth = 32;
// Nodes of the tree the library would build, every reference counted.
inline constexpr std::size_t kMaxNodes = 200000;

// Whether `bytes` may be handed to the library: a binary list ("bplist00")
// whose trailer, offset table and object references are all in range, whose
// texts hold no NUL, that reaches at most kMaxNodes nodes from its top
// object and nests at most kMaxDepth deep (so a cycle is refused); anything
// else is taken as XML and must hold no NUL byte, close every tag it opens and stay within the same
// depth and node limits. False for anything larger than kMaxFileSize.
bool withinParserLimits(std::string_view bytes);

}  // namespace tessavin::platform::plist

#endif
