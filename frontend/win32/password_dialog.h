// The window's dialog for a password the player refused: a system dialog, modal over the
// window, laid out at the window's dpi in the window's caption font. Main thread.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Runs the dialog over Owner until the user answers: the typed text on «Войти» (Enter), nothing
// on «Отмена», Escape, the close box, or the owner's end. Open holds the dialog's handle while it
// is open. Question is what happened, as the user reads it.
std::optional<std::u16string> RunPasswordDialog(HINSTANCE Instance, HWND Owner, int Dpi, HFONT Font,
                                                std::wstring_view Question, HWND& Open);
