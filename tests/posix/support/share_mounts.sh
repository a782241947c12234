# Two mounts of one directory, one per node, standing in for a share that two
# machines mount: bindfs with locks passed through to the directory, which
# plays the server. Sourced by the tests of runs through a share (and usable
# by a benchmark):
#   . tests/posix/support/share_mounts.sh
#   share_mount ROOT || exit 77     # ROOT/server, mounted at ROOT/a and ROOT/b
# The mounts are unmounted when the shell exits, however it exits.
# Needs bindfs and FUSE; share_mount says why and fails where either is missing.

SHARE_MOUNTED=""

share_unmount() {
  local point
  for point in $SHARE_MOUNTED; do
    fusermount -u "$point" 2>/dev/null || fusermount -uz "$point" 2>/dev/null ||
      umount -l "$point" 2>/dev/null || true
  done
  SHARE_MOUNTED=""
}

share_mount() {
  local root=$1 point
  if ! command -v bindfs >/dev/null 2>&1; then
    echo "SKIP: needs bindfs (apt-get install bindfs)"
    return 1
  fi
  if ! command -v fusermount >/dev/null 2>&1 || [ ! -e /dev/fuse ]; then
    echo "SKIP: needs FUSE (/dev/fuse and fusermount)"
    return 1
  fi
  mkdir -p "$root/server" "$root/a" "$root/b"
  trap 'share_unmount' EXIT
  trap 'share_unmount; exit 130' INT TERM
  for point in "$root/a" "$root/b"; do
    if ! bindfs --multithreaded --enable-lock-forwarding "$root/server" "$point" 2>/dev/null; then
      echo "SKIP: cannot mount $point with bindfs here"
      share_unmount
      return 1
    fi
    SHARE_MOUNTED="$SHARE_MOUNTED $point"
  done
}
