/*
 * Sessions' files are packed into one zip in two stages. WriteArchive first walks the folders and
 * registers a source for each listed file, without opening any. zip_close then pulls the contents
 * through ReadSessionFile, which opens, reads and closes a file as libzip asks. Each SessionFile
 * passes from WriteArchive to its libzip source, and from there to the archive, which frees it at
 * the end.
 */
#include "serve/teacher_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "serve/disk_worker.h"
#include "serve/session_files.h"

namespace serve {
namespace {

// The most entries one session's directory is walked for (its quota's).
constexpr int kMaxEntries = 1000;

// One file of a session, read by libzip through these calls when it
// writes the archive.
struct SessionFile {
    // Borrowed from WriteArchive's caller and not closed here; it must stay open until zip_close
    // or zip_discard has returned.
    int DataFd = -1;
    std::string Path;  // below the data directory
    int Fd = -1;
    zip_error_t Error;
};

// libzip's callback for one file: `command` says what is wanted, and `data` and `length` mean
// something different for each. A failing command stores its reason in Error and returns -1;
// libzip then fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t ReadSessionFile(void* state, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
    auto* file = static_cast<SessionFile*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            file->Fd = OpenBeneath(file->DataFd, file->Path);
            if (file->Fd < 0) {
                zip_error_set(&file->Error, ZIP_ER_OPEN, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            ssize_t n;
            // A read broken off by a signal is tried again. A result of 0 is the end of the file,
            // and a short read is fine, as libzip asks for more.
            do n = read(file->Fd, data, length);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                zip_error_set(&file->Error, ZIP_ER_READ, errno);
                return -1;
            }
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (file->Fd >= 0) close(file->Fd);
            // Back to -1 so that ZIP_SOURCE_FREE does not close the same number again, which by
            // then may belong to another file.
            file->Fd = -1;
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            struct stat info {};
            // Only the modification time is reported, and a failure here merely leaves it out. The
            // size is not given, so libzip goes by what it reads up to the end, even if the file
            // has grown since it was listed.
            if (fstatat(file->DataFd, file->Path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                stat->mtime = info.st_mtime;
                stat->valid |= ZIP_STAT_MTIME;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&file->Error, data, length);
        case ZIP_SOURCE_FREE:
            if (file->Fd >= 0) close(file->Fd);
            zip_error_fini(&file->Error);
            // The last command a source gets; `file` must not be touched after it.
            delete file;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Must name the commands handled above, since libzip goes by this answer; -1 ends the
            // list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&file->Error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Judged by the ending alone and with case: "a.png" is stored as it is, "a.PNG" is deflated.
bool Compressed(const std::string& name) {
    for (const char* ending : {".png", ".pdf", ".zip", ".gz"})
        if (name.ends_with(ending)) return true;
    return false;
}

// An archive of no entries (libzip writes no file for one).
bool WriteEmptyArchive(const std::string& path, std::string& error) {
    // The elements not given are zero, so the four bytes are followed by 18 zeros.
    static const unsigned char kEnd[22] = {0x50, 0x4b, 0x05, 0x06};
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && write(fd, kEnd, sizeof kEnd) == static_cast<ssize_t>(sizeof kEnd);
    if (!ok) error = std::string("cannot write the archive: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return ok;
}

}  // namespace

bool WriteArchive(int dataFd, const std::vector<ArchiveFolder>& folders, const std::string& path,
                  std::string& error) {
    int code = 0;
    // ZIP_TRUNCATE disregards whatever an older file at `path` holds; the new archive is written
    // only at zip_close.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        error = std::string("cannot make the archive: ") + zip_error_strerror(&why);
        zip_error_fini(&why);
        return false;
    }
    int entries = 0;
    // The message is copied before zip_discard, which frees the archive that zip_strerror reads
    // from, along with every source already added.
    const auto fail = [&](const char* what) {
        error = std::string(what) + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    };
    for (const ArchiveFolder& folder : folders) {
        // Only a plain, visible name is taken, so the directory lies directly below dataFd;
        // O_NOFOLLOW then refuses a symlink in its place.
        if (folder.Directory.empty() || folder.Directory.find('/') != std::string::npos ||
            folder.Directory[0] == '.')
            continue;
        const int dir = openat(dataFd, folder.Directory.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        TreeUse use;
        const bool listed = MeasureTree(dir, kMaxEntries, use);
        close(dir);
        if (!listed) continue;
        for (const std::string& name : use.Files) {
            if (!IsListedName(name)) continue;
            auto* file = new SessionFile{dataFd, folder.Directory + "/" + name, -1, {}};
            zip_error_init(&file->Error);
            zip_source_t* source = zip_source_function(archive, ReadSessionFile, file);
            if (source == nullptr) {
                // No source was made to own `file`, so it is freed by hand; from here on
                // ZIP_SOURCE_FREE does that.
                zip_error_fini(&file->Error);
                delete file;
                return fail("cannot add a file to the archive");
            }
            const std::string entry = folder.Folder + "/" + name;
            // On success the archive owns the source, on failure it is still ours to free. A
            // second entry of the same name is refused and fails the whole archive, so folders
            // need distinct names.
            const zip_int64_t index =
                zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                return fail("cannot add a file to the archive");
            }
            if (Compressed(name))
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE,
                                         0);
            ++entries;
        }
    }
    if (entries == 0) {
        zip_discard(archive);
        return WriteEmptyArchive(path, error);
    }
    // The files are read here, so one that has vanished since it was listed fails the archive.
    // After a failed zip_close the archive still exists, and `fail` discards it.
    if (zip_close(archive) != 0) return fail("cannot write the archive");
    return true;
}

}  // namespace serve
