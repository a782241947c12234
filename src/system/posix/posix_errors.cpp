#include "system/posix/posix_errors.h"

#include <cerrno>

namespace kestrion {
namespace {

HostFailure Dos(DosErrorCode code) { return {code, false, 0}; }

// After the call-out has answered "ignore" the service still fails; its code is
// the extended error that DOS gives for that critical code.
HostFailure Critical(std::uint8_t critical_code) {
  return {static_cast<DosErrorCode>(dos_code::kWriteProtected + critical_code), true,
          critical_code};
}

}  // namespace

HostFailure MapHostError(int host_error, MissingEntry missing) {
  switch (host_error) {
    case ENOENT:
      return Dos(missing == MissingEntry::kFile ? dos_code::kFileNotFound
                                                : dos_code::kPathNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Dos(dos_code::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    // The back end checks its handles itself, so a host EBADF means a handle used
    // against its access mode.
    case EBADF:
      return Dos(dos_code::kAccessDenied);
    // Outside a write (which reports fewer bytes instead): no free inode or block
    // for a new file, or a quota that allows none, is a full disk all the same.
    case ENOSPC:
    case EDQUOT:
      return Dos(dos_code::kDiskFull);
    case EMFILE:
    case ENFILE:
      return Dos(dos_code::kTooManyOpenFiles);
    case ENOMEM:
    case EAGAIN:
      return Dos(dos_code::kInsufficientMemory);
    case ENOEXEC:
      return Dos(dos_code::kInvalidFormat);
    case EBUSY:
    case ETXTBSY:
      return Dos(dos_code::kSharingViolation);
    case EROFS:
      return Critical(critical_code::kWriteProtected);
    default:
      return Critical(critical_code::kGeneralFailure);
  }
}

bool IsDiskFull(int host_error) {
  return host_error == ENOSPC || host_error == EDQUOT || host_error == EFBIG;
}

}  // namespace kestrion
