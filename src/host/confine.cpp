#include "host/confine.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace host {
namespace {

bool WriteWhole(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!ok) errno = saved;
    return closed && ok;
}

// Every capability of every set gone, so that the new root cannot be left
// by a second chroot.
bool DropCapabilities() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2]{};
    for (int cap = 0; cap <= 63; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL && errno != EPERM)
            return false;
    return syscall(SYS_capset, &header, data) == 0;
}

bool Fail(ConfineFailure& failure, wire::StartError step) {
    failure.Step = step;
    failure.ErrorNumber = errno != 0 ? errno : EPERM;
    return false;
}

}  // namespace

std::string ConfineFailure::Describe() const {
    return std::string(wire::StartStepText(Step)) + ": " + std::strerror(ErrorNumber);
}

bool ConfineToCurrentDirectory(ConfineFailure& failure) {
    // The time zone is read now, while /etc is still there.
    tzset();
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return Fail(failure, wire::StartError::UserNamespace);
    } else if (errno != EPERM && errno != EINVAL && errno != ENOSPC && errno != EUSERS) {
        return Fail(failure, wire::StartError::UserNamespace);
    }
    // Without a namespace this works only where the process may chroot
    // anyway (root); otherwise it fails and the session does not start.
    if (chroot(".") != 0) return Fail(failure, wire::StartError::Confinement);
    if (chdir("/") != 0 || !DropCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(failure, wire::StartError::Rights);
    return true;
}

}  // namespace host
