#include "system/hosted/dos_refusals.h"

namespace kestrion {
namespace {

constexpr Refusal Denied(RefusalKind kind) { return {dos_code::kAccessDenied, kind}; }
constexpr Refusal NotFound(RefusalKind kind) { return {dos_code::kFileNotFound, kind}; }

// What each act refuses of an entry that is there, by its kind; nothing for a
// kind the act takes. Attributes are weighed afterwards.
std::optional<Refusal> RefusalByKind(DosAct act, EntryKind kind) {
  switch (kind) {
    case EntryKind::kMissing:
      switch (act) {
        // These make the file.
        case DosAct::kCreate:
        case DosAct::kReplace:
        case DosAct::kCopyOnto:
        case DosAct::kSendOutput:
          return std::nullopt;
        default:
          return NotFound(RefusalKind::kMissing);
      }
    case EntryKind::kDanglingLink:
      switch (act) {
        // Writing through it would make a file elsewhere.
        case DosAct::kCreate:
        case DosAct::kReplace:
          return Denied(RefusalKind::kDanglingLink);
        case DosAct::kCopyOnto:
        case DosAct::kSendOutput:
          return Denied(RefusalKind::kLink);
        default:
          return NotFound(RefusalKind::kDanglingLink);
      }
    case EntryKind::kDirectory:
      switch (act) {
        case DosAct::kDelete:
        case DosAct::kReplace:
        case DosAct::kExecute:
          return Denied(RefusalKind::kNotRegular);
        case DosAct::kCopyFrom:
          return Denied(RefusalKind::kNotRegular);
        default:
          return Denied(RefusalKind::kDirectory);
      }
    case EntryKind::kDevice:
      switch (act) {
        // A device is read and written straight.
        case DosAct::kOpenForReading:
        case DosAct::kOpenForWriting:
        case DosAct::kCreate:
        case DosAct::kCopyOnto:
        case DosAct::kSendOutput:
          return std::nullopt;
        default:
          return Denied(RefusalKind::kDevice);
      }
    case EntryKind::kWaits:
      switch (act) {
        // Refused at once rather than waited on, possibly for ever.
        case DosAct::kOpenForReading:
        case DosAct::kOpenForWriting:
        case DosAct::kCreate:
        case DosAct::kSendOutput:
          return Denied(RefusalKind::kWaits);
        default:
          return Denied(RefusalKind::kNotRegular);
      }
    case EntryKind::kOther:
      switch (act) {
        case DosAct::kOpenForReading:
        case DosAct::kOpenForWriting:
        case DosAct::kCreate:
        case DosAct::kSendOutput:
          return std::nullopt;
        default:
          return Denied(RefusalKind::kNotRegular);
      }
    case EntryKind::kFile:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> RefusalFor(DosAct act, const HostEntry& entry) {
  // A copy does not see hidden or system entries at all.
  if (act == DosAct::kCopyFrom && entry.kind != EntryKind::kMissing &&
      (entry.hidden || entry.system)) {
    return NotFound(RefusalKind::kHiddenOrSystem);
  }
  if (std::optional<Refusal> refusal = RefusalByKind(act, entry.kind)) return refusal;
  if (entry.kind == EntryKind::kMissing) return std::nullopt;
  bool file = entry.kind == EntryKind::kFile;
  switch (act) {
    case DosAct::kOpenForReading:
    case DosAct::kExecute:
    case DosAct::kCheckProgram:
      return std::nullopt;
    case DosAct::kOpenForWriting:
    case DosAct::kReplace:
      if (file && entry.read_only) return Denied(RefusalKind::kReadOnly);
      return std::nullopt;
    case DosAct::kCreate:
      if (file && entry.read_only) return Denied(RefusalKind::kReadOnly);
      // A hidden or system file is never made anew under an ordinary name.
      if (file && (entry.hidden || entry.system)) return Denied(RefusalKind::kHiddenOrSystem);
      return std::nullopt;
    case DosAct::kDelete:
      // A link is no file of DOS's: neither it nor what it leads to is deleted.
      if (entry.link) return Denied(RefusalKind::kLink);
      if (entry.read_only) return Denied(RefusalKind::kReadOnly);
      // A hidden or system file can stand under the name of an ordinary one in
      // another case; it is never the program's to delete.
      if (entry.hidden || entry.system) return Denied(RefusalKind::kHiddenOrSystem);
      return std::nullopt;
    case DosAct::kCopyFrom:
      // Nor links, which DOS does not have: a link is never published as a screen.
      if (entry.link) return Denied(RefusalKind::kLink);
      return std::nullopt;
    case DosAct::kCopyOnto:
      if (entry.link) return Denied(RefusalKind::kLink);
      if (!file) return std::nullopt;
      if (entry.read_only) return Denied(RefusalKind::kReadOnly);
      if (entry.hidden || entry.system) return Denied(RefusalKind::kHiddenOrSystem);
      return std::nullopt;
    case DosAct::kSendOutput:
      if (entry.link) return Denied(RefusalKind::kLink);
      if (file && entry.read_only) return Denied(RefusalKind::kReadOnly);
      return std::nullopt;
  }
  return std::nullopt;
}

std::string_view RefusalWords(RefusalKind kind, std::string_view read_only_words) {
  switch (kind) {
    case RefusalKind::kMissing:
      return "no such file";
    case RefusalKind::kDirectory:
      return "a directory";
    case RefusalKind::kDevice:
      return "a device";
    case RefusalKind::kWaits:
      return "a FIFO or socket, which would block";
    case RefusalKind::kLink:
      return "a symbolic link";
    case RefusalKind::kDanglingLink:
      return "a symbolic link that leads nowhere";
    case RefusalKind::kNotRegular:
      return "not a regular file";
    case RefusalKind::kReadOnly:
      return read_only_words;
    case RefusalKind::kHiddenOrSystem:
      return "a hidden or system file";
  }
  return "";
}

}  // namespace kestrion
