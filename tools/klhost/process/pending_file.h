// Output files written atomically. The temporary file beside the target is
// created first, before any work, so an unwritable or missing folder fails at
// once; it is filled when the result is ready and renamed over the target
// when the run commits. Until then the target is untouched, and the temporary
// file is removed when the run fails, is cancelled or ends by a signal.
// Where the folder takes unnamed files (Linux's O_TMPFILE: ext4, xfs,
// btrfs, tmpfs) the temporary has no name until the commit, so nothing is
// left even when the kernel kills klhost (SIGKILL, the out-of-memory
// killer): the commit links it in under a temporary name through
// /proc/self/fd and renames that over the target, and only a kill between
// the two leaves the named temporary. Elsewhere, or where /proc cannot
// reach the file, it is a named temporary from the start; where the link
// fails, the commit copies it into one.
// A target that is a symbolic link is replaced by the new file (its target is
// not written); an existing file's permission bits are kept, and one that is
// read-only to the user, or a link to such a file, is refused before
// anything is made.
// The target's folder is opened when the file is made, and the temporary is
// created, renamed and removed relative to it: a folder renamed or moved
// during the run takes the output with it, and keeps no temporary when the
// run fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/process/image_error.h"

namespace klhost {

// A file that cannot be created, written or renamed: the reason is the
// target's or the system's (a full disk, a file-size limit), never a want of
// memory.
struct OutputFileError : ImageError {
  using ImageError::ImageError;
};

class PendingFile {
 public:
  // Throws OutputFileError naming the target and the reason.
  explicit PendingFile(const std::string& target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The whole content, flushed to the disk. Throws OutputFileError.
  void write(const std::vector<uint8_t>& bytes);
  // Renames the written file over the target. Throws OutputFileError.
  void commit();

  const std::string& target() const { return target_; }

 private:
  // Creates the temporary in the folder (an unnamed one, or one held for
  // the signals), or leaves none.
  void createAndHold(const std::string& folder);
  // Gives the unnamed temporary its name and holds it. Throws OutputFileError.
  void nameTheUnnamed();

  std::string target_;
  // The entries in the folder: the target's and the temporary's.
  std::string name_, temporaryName_;
  int folder_ = -1;
  int fd_ = -1;
  int slot_ = -1;
  mode_t mode_ = 0;
  bool named_ = false;  // the temporary has its name in the folder
  bool written_ = false;
  bool committed_ = false;
};

// The temporary name used for `target`: hidden, in the target's folder, and
// within the longest name a folder entry may have.
std::string temporaryPathFor(const std::string& target);

// Commits every file unless a Ctrl-C came first; then nothing is renamed and
// the result is false. A signal that ends klhost meanwhile waits until all
// are renamed. Throws ImageError.
bool commitUnlessInterrupted(const std::vector<PendingFile*>& files);

// Creates, writes and commits in one go.
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace klhost
