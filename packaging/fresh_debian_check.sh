#!/usr/bin/env bash
# The README's quick start on a really fresh Debian 12: a minbase root made by
# debootstrap from the mirror that this machine's own apt sources name, entered
# as root with an empty environment; there the README's apt-get lines (read from
# the README itself, so that the two cannot drift), every preset's build and
# examples/rotate.sh, on a copy of this tree's tracked files.
#
#   packaging/fresh_debian_check.sh [--keep]
#
# Needs root, debootstrap and the mirror; without them it says why and exits 77
# (skipped). --keep leaves the root in place and prints where it is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
keep=false
[[ ${1:-} == --keep ]] && keep=true

skip() {
  echo "fresh Debian check skipped: $*"
  exit 77
}
fail() {
  echo "FAIL: fresh Debian check: $*"
  exit 1
}

[[ $EUID == 0 ]] || skip "it needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"
command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"

# The first Debian mirror of this machine's apt sources that serves bookworm
# itself (not only its security or updates suites), deb822 or one-line style.
mirror=$(
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -r $file ]] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
           {
             uris = ""; suites = ""
             for (i = 1; i <= NF; i++) {
               if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
               if ($i ~ /^Suites:/) { suites = $i " "; sub(/^Suites:/, "", suites) }
             }
             if (suites ~ /[ \t]bookworm[ \t]/ && uris != "") { split(uris, u, /[ \t]+/); print u[1] }
           }' "$file"
    done
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                         if ($(i + 1) == "bookworm") print $i }'
  } | head -n 1 || true
)
[[ -n $mirror ]] || skip "this machine's apt sources name no mirror of bookworm"

# The quick start's apt-get lines: the first indented block after the heading,
# with its continuation lines joined.
quick_start=$(awk '/^## Quick start/ { on = 1; next }
                   on && /^## / { exit }
                   on && /^    / { print substr($0, 5); got = 1; next }
                   on && got && !/^    / { exit }' "$top/README.md")
grep -q '^apt-get update$' <<<"$quick_start" && grep -q '^apt-get install ' <<<"$quick_start" ||
  fail "the README's quick start does not begin with apt-get update and apt-get install:"$'\n'"$quick_start"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrion-fresh.XXXXXX")
root=$work/root
finish() {
  if $keep; then
    echo "the fresh root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap finish EXIT

echo "== debootstrap --variant=minbase bookworm from $mirror"
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 5 "$work/debootstrap.log"
  skip "debootstrap could not make a root from $mirror"
fi

# This tree's tracked files as a fresh user would have them, in /root/kestrion.
mkdir -p "$root/root/kestrion"
(cd "$top" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$root/root/kestrion"

# What runs inside the root, as root with an empty environment.
cat >"$work/quick-start.sh" <<EOF
set -eux
cd /root/kestrion
$quick_start
for preset in default sanitize windows dos; do
  cmake --preset \$preset >/dev/null
  cmake --build --preset \$preset >/dev/null
done
examples/rotate.sh
EOF
cp "$work/quick-start.sh" "$root/root/quick-start.sh"

# A mount namespace of its own: the mounts vanish with it, whatever happens.
echo "== the quick start in the fresh root"
status=0
unshare --mount --propagation private /bin/sh -c '
  set -e
  root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t sysfs sysfs "$root/sys"
  mount -t tmpfs tmpfs "$root/tmp"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  exec env -i /usr/sbin/chroot "$root" /bin/bash -l /root/quick-start.sh
' sh "$root" >"$work/quick-start.log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 40 "$work/quick-start.log"
  fail "the quick start ended with exit code $status in the fresh root (log above)"
fi
grep -E '^(Kestrion completed|== )' "$work/quick-start.log" | tail -n 4
echo "the quick start, every preset's build and examples/rotate.sh passed on a fresh Debian 12"
