#include <membership.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>

#include "connector/platform/trust_native.h"

namespace tessavin::platform {

// /Applications belongs to root and the admin group (gid 80), which may
// write it.
std::optional<gid_t> adminGroup() { return static_cast<gid_t>(80); }

namespace {

// What an allow entry of an extended access list may grant that changes
// the entry or what lies in it, removing the entry itself included.
constexpr acl_perm_t kChanges[] = {
    ACL_WRITE_DATA,     ACL_APPEND_DATA,  ACL_ADD_FILE,         ACL_ADD_SUBDIRECTORY,
    ACL_DELETE,         ACL_DELETE_CHILD, ACL_WRITE_ATTRIBUTES, ACL_WRITE_EXTATTRIBUTES,
    ACL_WRITE_SECURITY, ACL_CHANGE_OWNER,
};

bool changes(acl_entry_t entry) {
  acl_permset_t permissions = nullptr;
  if (::acl_get_permset(entry, &permissions) != 0) return true;
  for (const acl_perm_t permission : kChanges)
    if (::acl_get_perm_np(permissions, permission) == 1) return true;
  return false;
}

}  // namespace

// The extended list comes on top of the mode, which keeps its meaning.
Writers writersOf(const std::string& path, const EntryInfo& info) {
  Writers writers;
  writers.ownGroup = (info.mode & S_IWGRP) != 0;
  acl_t list = ::acl_get_link_np(path.c_str(), ACL_TYPE_EXTENDED);
  if (list == nullptr) {
    writers.known = errno == ENOENT;  // no list at all
    return writers;
  }
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list, which, &entry) == 0;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(entry, &tag) != 0) {
      writers.known = false;
      break;
    }
    if (tag != ACL_EXTENDED_ALLOW || !changes(entry)) continue;
    // The entry names a user or group by its UUID; one the directory cannot
    // name might be anybody.
    auto* who = static_cast<guid_t*>(::acl_get_qualifier(entry));
    id_t id = 0;
    int type = 0;
    const bool named = who != nullptr && ::mbr_uuid_to_id(who->g_guid, &id, &type) == 0;
    if (who != nullptr) ::acl_free(who);
    if (named && type == ID_TYPE_UID) {
      writers.users.push_back(static_cast<uid_t>(id));
    } else if (named && type == ID_TYPE_GID) {
      // Groups nest here and may come from a directory service, so their
      // listed members say nothing sure: a group is others, unless it is
      // the entry's own, which the mode's group bits judge already.
      if (static_cast<gid_t>(id) == info.group)
        writers.ownGroup = true;
      else
        writers.others = true;
    } else {
      writers.known = false;
      break;
    }
  }
  ::acl_free(list);
  return writers;
}

}  // namespace tessavin::platform
