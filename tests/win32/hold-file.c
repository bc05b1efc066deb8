/* Holds a file open as a virus scanner does (reading, sharing it for reading only), so that it
   can be neither written nor deleted, until a flag file is removed. For the installer suite:
     hold-file.exe FILE FLAG   (makes FLAG once FILE is held; exits 1 if FILE cannot be opened) */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 64;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE flag = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS, 0, NULL);
  if (flag == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(flag);
  while (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) Sleep(50);
  CloseHandle(held);
  return 0;
}
