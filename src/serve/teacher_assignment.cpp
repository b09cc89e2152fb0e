/*
 * An assignment moves between three forms: the posted form, the scenario file and the JSON for the
 * page. Each is produced or read by walking batch::Keys(), so a key added there is carried through
 * all of them, and Values is indexed by the key's Id. Both readers fill a local copy and assign it
 * only at the end, so a failure leaves the caller's assignment as it was.
 */
#include "serve/teacher_assignment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/json.h"
#include "serve/http_text.h"

namespace serve {

bool Assignment::Empty() const {
    for (const std::string& value : Values)
        if (!value.empty()) return false;
    return true;
}

bool ReadAssignmentForm(const std::string& body, Assignment& assignment, std::string& error) {
    Assignment read;
    batch::ScenarioSettings settings;
    for (const batch::KeyInfo& key : batch::Keys()) {
        std::string value = FormValue(body, key.Name);
        // Spaces and tabs around the value are cut: " 0.05 " has first 1 and last 4, so 4 - 1 + 1
        // = 4 characters are kept. A value of blanks alone counts as not set.
        const size_t first = value.find_first_not_of(" \t");
        value = first == std::string::npos
                    ? ""
                    : value.substr(first, value.find_last_not_of(" \t") - first + 1);
        if (value.empty()) continue;
        if (!batch::CheckValue(key.Id, {value, key.Words}, error)) return false;
        read.Values[static_cast<int>(key.Id)] = value;
        settings.Set(key.Id, {value, key.Words});
    }
    // A value the program would change as it starts (a pmax below pmin, a
    // sample as large as the lot, a count beyond its range) is refused:
    // every session would run another scenario than the one set, with a
    // word only in the session's own log.  The clock is not asked: a seed
    // from it is no change.
    std::vector<std::string> notes;
    // Only the notes matter, and the scenario built is dropped. The fixed clock makes the check
    // give the same answer each time.
    batch::BuildScenario(settings, notes, [] { return int64_t{1}; });
    if (!notes.empty()) {
        error = "the program would not take this scenario as it is: ";
        for (size_t i = 0; i < notes.size(); ++i) error += (i ? "; " : "") + notes[i];
        return false;
    }
    assignment = read;
    return true;
}

std::string AssignmentFileText(const Assignment& assignment) {
    std::string text = "# The scenario new sessions start with, set on the teacher's page.\n";
    for (const batch::KeyInfo& key : batch::Keys()) {
        const std::string& value = assignment.Values[static_cast<int>(key.Id)];
        // An unset key gets no line, so a file read back leaves it empty again.
        if (!value.empty()) text += std::string(key.Name) + " = " + value + "\n";
    }
    return text;
}

bool ReadAssignmentFile(const std::string& path, Assignment& assignment, std::string& error) {
    batch::ScenarioSettings settings;
    if (!batch::ReadScenarioFile(path, settings, error)) return false;
    Assignment read;
    for (const batch::KeyInfo& key : batch::Keys())
        if (const auto& given = settings.Get(key.Id))
            read.Values[static_cast<int>(key.Id)] = given->Text;
    assignment = read;
    return true;
}

bool WriteAssignmentFile(const std::string& path, const Assignment& assignment,
                         std::string& error) {
    if (assignment.Empty()) {
        // A file that is already gone is the result wanted, so ENOENT is a success.
        if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        error = "cannot remove the assignment's file: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string text = AssignmentFileText(assignment);
    // Beside the target, so that the rename stays within one file system and replaces the old file
    // in one step.
    const std::string partial = path + ".new";
    const int fd =
        open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The first error, kept because the close and unlink below may change errno; 0 means all went
    // well so far. fsync comes before the rename so that the new name does not reach the disk
    // ahead of its contents.
    int why = 0;
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fsync(fd) != 0)
        why = errno != 0 ? errno : EIO;
    if (fd >= 0) close(fd);
    if (why == 0 && rename(partial.c_str(), path.c_str()) != 0) why = errno;
    if (why != 0) {
        error = "cannot write the assignment's file: " + std::string(std::strerror(why));
        // The half-made file is removed; the assignment in force before stays at `path`.
        unlink(partial.c_str());
    }
    const bool ok = why == 0;
    return ok;
}

std::string AssignmentJson(const Assignment& assignment) {
    batch::json::Builder object;
    for (const batch::KeyInfo& key : batch::Keys())
        object.Add(key.Name, batch::json::String(assignment.Values[static_cast<int>(key.Id)]));
    return object.Text();
}

std::vector<std::string> DefaultsArguments(const std::string& path) {
    if (path.empty()) return {};
    return {"--defaults", path};
}

}  // namespace serve
