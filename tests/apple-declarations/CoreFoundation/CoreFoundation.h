/* The CoreFoundation declarations translocation_macos.cpp uses, as
   CFBase.h, CFURL.h and CFError.h declare them (see ../README.md). For
   the Linux compile of the Apple build only. */
#ifndef TESSAVIN_APPLE_DECLARATIONS_COREFOUNDATION_H
#define TESSAVIN_APPLE_DECLARATIONS_COREFOUNDATION_H

#include <stdint.h>

#if defined(__MACH__)
#include <libkern/OSTypes.h>
#endif

#if !defined(__MACTYPES__) && !defined(_OS_OSTYPES_H)
typedef unsigned char Boolean;
typedef unsigned char UInt8;
#endif

#if defined(__cplusplus)
extern "C" {
#endif

/* CFBase.h */
typedef signed long CFIndex;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
extern void CFRelease(CFTypeRef cf);

/* CFURL.h */
typedef const struct __CFURL* CFURLRef;
extern CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator,
                                                        const UInt8* buffer, CFIndex bufLen,
                                                        Boolean isDirectory);

/* CFError.h */
typedef struct __CFError* CFErrorRef;

#if defined(__cplusplus)
}
#endif

#endif
