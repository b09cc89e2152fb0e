// Confinement of a process to its working directory, for the programs the
// classroom server starts on a trainee's behalf (korvelan with --web-fd,
// korvelan-print with --confine).  Its own small library (korvelan_confine).
#pragma once

#include <string>

#include "host/web/web_wire.h"

namespace host {

struct ConfineFailure {
    wire::StartError Step = wire::StartError::Confinement;
    int ErrorNumber = 0;
    // The sentence for a person: what could not be done, and why.
    std::string Describe() const;
};

// Puts the process inside the current directory for good: a user and
// mount namespace with the directory as its root (or a plain chroot when
// the process may make one without a namespace), every capability dropped
// and no_new_privs set.  After this no name the program opens can reach a
// file outside the directory, whatever its slashes, dots or symlinks.
// Load everything from outside (fonts, time zone) before.  False with the
// step that failed in `failure`; the process must not go on then.
bool ConfineToCurrentDirectory(ConfineFailure& failure);

}  // namespace host
