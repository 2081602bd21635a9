#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ctecka::testing {

// While it lives, this thread is held to the permission bits of files even when it runs as
// root: it gives up the capabilities that override them.
class PermissionBitsHold {
  public:
    PermissionBitsHold() {
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct held[2] = {saved[0], saved[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, held) == 0;
    }
    ~PermissionBitsHold() {
        if (dropped) syscall(SYS_capset, &header, saved);
    }
    PermissionBitsHold(const PermissionBitsHold&)            = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

  private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

}  // namespace ctecka::testing
