#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Tests of what a folder's modes forbid its owner, run as root too: root
// passes every such check while it holds CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH. With on true, the calling thread drops both from its
// effective set (threads it starts afterwards inherit that); with on false it
// takes them back. Does nothing for a user without them. False when the
// system refuses.
inline bool permissionChecksApply(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const __u32 bit = 1u << (capability % 32);
        __u32 &effective = data[capability / 32].effective;
        if (on)
            effective &= ~bit;
        else if (data[capability / 32].permitted & bit)
            effective |= bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}
