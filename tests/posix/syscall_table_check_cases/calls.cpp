// What the check must list (the lines marked "listed") and what it must let be.
// closedir(dir) in a comment is no call.
int through_table = host::closedir(dir);
file.close(fd);
stream->read(buffer);
std::string words = "poll( in a string";
char bracket = '(';
int RestoreTerminalMode(int fd);
closedir(dir);  // listed
int fd = ::open("x", 0);  // listed
time_t now = std::time(nullptr);  // listed
/* getcwd(nullptr, 0) in a block comment,
   umask(0) too */ int tty = isatty(0);  // listed
pid_t child = fork ();  // listed: a call the table has no entry for yet
