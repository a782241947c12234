#!/bin/sh
# Lists every call of a C library function that enters the kernel made outside
# the system-call table, in the sources of the POSIX back end and of kcommand:
# a call that bypasses the table is one that the fault sweep cannot fail.
#
#   syscall_table_check.sh TABLE_HEADER DIRECTORY...
#
# The functions looked for are the table's own entries (read from TABLE_HEADER)
# and the calls below that it has no entry for yet; host::NAME, a member's
# .NAME or ->NAME, comments and strings do not count. The table's own files
# (posix_syscalls.h and .cpp) call the C library by design and are not read.
# Exit 0 when there is none, 1 with each offending line, 2 on a usage error.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 TABLE_HEADER DIRECTORY..." >&2
  exit 2
fi
header=$1
shift

# The C library's calls that enter the kernel, whether the table has an entry
# for them or not yet: one without an entry needs one first.
others='open read write close stat fstat lstat fstatat opendir readdir closedir unlink
rename fsync flock fcntl lseek ftruncate fchmod fchown futimens getxattr fsetxattr
realpath statfs inotify_init inotify_add_watch waitpid faccessat poll getrlimit getcwd
dup2 isatty tcgetattr tcsetattr umask signal time access chdir fchdir chmod fchmodat chown fchownat lchown creat openat dup dup3
execl execle execlp execv execve execvp execvpe fexecve fork vfork kill killpg raise
link linkat symlink symlinkat readlink readlinkat mkdir mkdirat rmdir mkfifo mknod
unlinkat renameat renameat2 truncate utime utimes utimensat fdopendir rewinddir scandir
pipe pipe2 select pselect ppoll epoll_create epoll_create1 epoll_wait ioctl
pread pwrite preadv pwritev readv writev sendfile copy_file_range fallocate
posix_fallocate mmap munmap mprotect msync sync syncfs fdatasync
setrlimit prlimit getrusage sigaction sigprocmask pthread_sigmask sigsuspend alarm
pause sleep usleep nanosleep clock_nanosleep clock_gettime gettimeofday
getrandom getentropy chroot mount umount umount2
setuid setgid seteuid setegid setreuid setresuid getuid geteuid getgid getegid
getpid getppid setsid setpgid
fopen fdopen freopen fclose fread fwrite fflush fgets fputs fputc puts printf
fprintf vfprintf perror tmpfile mkstemp mkostemp mkdtemp system popen pclose
posix_spawn posix_spawnp wait wait3 wait4 waitid statvfs fstatvfs fstatfs
inotify_init1 inotify_rm_watch setxattr lsetxattr lgetxattr fgetxattr listxattr
llistxattr flistxattr removexattr lremovexattr fremovexattr
ttyname ttyname_r tcflush tcdrain tcflow tcsendbreak tcgetpgrp tcsetpgrp
lockf uname socket connect bind accept send recv memfd_create'

# The table's entries: the members "(*name)(" of struct HostSyscalls.
entries=$(awk '
  /^struct HostSyscalls \{/ { inside = 1; next }
  inside && /^\};/ { inside = 0 }
  inside && match($0, /\(\*[a-z_0-9]+\)\(/) { print substr($0, RSTART + 2, RLENGTH - 4) }
' "$header")
if [ -z "$entries" ]; then
  echo "$header: no entry of struct HostSyscalls found" >&2
  exit 2
fi
# The scan and its report, the same for every host's table.
. "$(dirname "$0")/../shared/call_table_scan.sh"
report="call(s) outside the system-call table ($header):"
report="$report call host::NAME, adding an entry where there is none"
list_calls_outside_table "$entries $others" '(std)?::' posix_syscalls "$report" "$@"
