// What the check must list (the lines marked "listed") and what it must let be.
// CloseHandle(file) in a comment is no call.
BOOL through_table = win::CloseHandle(file);
record.ReadFile(buffer);
stream->WriteFile(data);
std::wstring words = L"FindClose( in a string";
wchar_t bracket = L'(';
bool IsUsable(HANDLE handle);
DWORD error = GetLastError();
CloseHandle(file);  // listed
HANDLE found = ::FindFirstFileW(L"*", &data);  // listed
/* GetStdHandle(STD_INPUT_HANDLE) in a block comment,
   Sleep(0) too */ BOOL moved = MoveFileExW(from, to, 0);  // listed
BOOL copied = CopyFileW (from, to, FALSE);  // listed: a call the table has no entry for yet
