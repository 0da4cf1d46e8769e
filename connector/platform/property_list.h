// The one question the connector asks of a property list (XML or binary):
// which strings does the array under a key of the top-level dictionary hold?
//
// Read in-house rather than through a property-list library, so that the
// command line loads no library it would use for one small file.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H
#define TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavin::platform {

// The strings of the array stored under `key` in the top-level dictionary of
// the property list `data` ("bplist00" binary or XML), in their order, as
// UTF-8. std::nullopt when `data` is not a well-formed property list, its top
// level is not a dictionary, the key is absent, or the value is anything but
// an array whose every element is a string. When a dictionary repeats a key,
// the last value counts.
std::optional<std::vector<std::string>> stringArrayInPropertyList(std::string_view data,
                                                                  std::string_view key);

}  // namespace tessavin::platform

#endif
