/* Brings the installer's interactive run to its folder page (the page with the folder field,
   control 1019, past the licence page, whose "next" button accepts) and prints where the text
   above the field (control 1006) lies on the screen and on the page, for the installer suite to
   look at what is drawn there:
     folder-page.exe   -> "LEFT TOP RIGHT BOTTOM PAGE_RIGHT" (screen; the page's right edge in
                          screen terms); exit 0, or 2 when no folder page came */
#include <windows.h>
#include <stdio.h>

/* The installer's window: a visible dialog with a page (a dialog) inside. */
static BOOL CALLBACK Installer(HWND window, LPARAM found) {
  wchar_t name[16];
  if (IsWindowVisible(window) && GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0 &&
      FindWindowExW(window, NULL, L"#32770", NULL)) {
    *(HWND*)found = window;
    return FALSE;
  }
  return TRUE;
}

int wmain(void) {
  HWND page = NULL;
  for (int i = 0; i < 600 && !page; ++i) {
    HWND main = NULL;
    EnumWindows(Installer, (LPARAM)&main);
    HWND inner = main ? FindWindowExW(main, NULL, L"#32770", NULL) : NULL;
    if (inner && GetDlgItem(inner, 1019)) {
      page = inner;
    } else {
      if (inner && GetDlgItem(inner, 1000)) PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(main, IDOK));
      Sleep(100);
    }
  }
  HWND label = page ? GetDlgItem(page, 1006) : NULL;
  if (!label) {
    printf("no folder page\n");
    return 2;
  }
  /* Let it draw. */
  Sleep(1000);
  RECT text, whole;
  GetWindowRect(label, &text);
  GetClientRect(page, &whole);
  MapWindowPoints(page, NULL, (POINT*)&whole, 2);
  printf("%ld %ld %ld %ld %ld\n", text.left, text.top, text.right, text.bottom, whole.right);
  return 0;
}
