/* The membership declarations trust_macos.cpp uses, as Libinfo's
   membership.h declares them (see README.md). For the Linux compile of
   the Apple build only. */
#ifndef TESSAVIN_APPLE_DECLARATIONS_MEMBERSHIP_H
#define TESSAVIN_APPLE_DECLARATIONS_MEMBERSHIP_H

#include <sys/cdefs.h>
#include <sys/types.h>
#include <uuid/uuid.h>

#define ID_TYPE_UID 0
#define ID_TYPE_GID 1

__BEGIN_DECLS

int mbr_uuid_to_id(const uuid_t uu, id_t* uid_or_gid, int* id_type);

__END_DECLS

#endif
