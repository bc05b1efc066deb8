// Resource numbers shared by the .rc file and the window code. Read-only; any thread.
#pragma once

#define IDI_APPLICATION_ICON 1
#define IDI_LOGO 2
