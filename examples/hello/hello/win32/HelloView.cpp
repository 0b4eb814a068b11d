/*
 * Shows the greeting in a window of its own and blocks until that window is closed. ShowGreeting
 * stores the text, creates the window and pumps messages; the window procedure draws the text on
 * each paint. Destroying the window posts the quit message that ends the loop.
 */
#include "HelloView.h"

#include <windows.h>

namespace {

const char* const kClassName = "TessalyHelloWindow";
// Shared with the window procedure, so it is set before the window exists.
std::string greeting;

LRESULT CALLBACK HelloWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    InflateRect(&area, -16, -16);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, greeting.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(window, &paint);
    return 0;
  }
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

} // namespace

void ShowGreeting(const std::string& title, const std::string& text) {
  greeting = text;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HelloWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  HWND window =
      CreateWindowA(kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                    420, 180, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  MSG message;
  // Above 0 ends the loop both on WM_QUIT, which gives 0, and on an error, which gives -1.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
